// Save memory: the cartridge's battery-backed image in host memory, mirrored in one file that
// the save writer thread rewrites (through the ".temp"/".bak" scheme) after the game changes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zarn {

// Image size of a save type (0 for an unknown type); SRAM DMA is served only for types 3 and 5.
size_t save_type_image_size(uint32_t save_type);
bool save_type_allows_sram(uint32_t save_type);

// Sizes and loads the save image of the running game and starts the save writer; once per
// game start (called after the mods are loaded).
void save_start(uint8_t* rdram);
// The same for a given save-file stem and save type.
void save_start_for(const std::string& stem, uint32_t save_type);
// Stops the save writer when one was started, waits for it, then writes whatever reached the
// image since the last write, so nothing written before quitting is lost.
void save_writer_join();

// Whether the started save type serves SRAM transfers.
bool save_sram_enabled();
size_t save_image_size();

// Copies between RDRAM / host memory and the image under its lock. Transfers are clipped to
// the image (a log line says so); the writes wake the writer. The result is the bytes copied.
size_t save_image_dma_write(const uint8_t* rdram, uint32_t src_vram, uint32_t offset, uint32_t size);
size_t save_image_dma_read(uint8_t* rdram, uint32_t dest_vram, uint32_t offset, uint32_t size);
size_t save_image_write_bytes(const void* src, uint32_t offset, uint32_t size);
size_t save_image_read_bytes(void* dst, uint32_t offset, uint32_t size);

// A save-file name part from outside (a mod): one plain path component, no separators, not
// "." or "..". An empty subfolder is allowed, an empty stem is not.
bool is_plain_path_component(const std::string& name);
// <data folder>/saves, where save images and the Controller Pak image live.
std::filesystem::path saves_folder();
// <data folder>/saves[/<subfolder>]/<stem>.bin; false (path unchanged) for a name that is not
// a plain component.
bool set_save_file_path(const std::string& subfolder, const std::string& stem);
std::filesystem::path save_file_path();

// Loads the image from the first bytes of the file, or its backup when the file is missing,
// unreadable or short; a short file fills only its length, the rest stays zero. Creates the folder;
// one that cannot be made is a log line, and the image starts blank.
void save_load_file();
// Writes the whole image through the backup scheme; false (after the error message, which gives
// the system's reason) on failure. Whatever took the file's place since it was loaded or written
// (a link, a folder, a file of another size) is kept aside first.
bool save_write_file();

// Switches to another save file: pending changes reach the old file first (the writer's
// acknowledgement is awaited for a bounded time, then the caller writes them itself), then the
// new file's contents, or zeros, replace the image. False when a name is refused.
bool swap_save_file(const std::string& subfolder, const std::string& stem);

} // namespace zarn
