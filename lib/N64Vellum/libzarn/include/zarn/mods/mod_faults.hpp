// Fatal errors in mod code, shown to the user: a call to a game address with no code, and a fault
// of the code (an access outside the console's memory, which faults inside the RDRAM reservation,
// or a stack run out by a call that recurses without end). The message names the mod whose host
// code it was and the address; then the program ends with status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zarn::mods {

// The host code of a loaded mod, [begin, begin + size), entered under `key` (its code handle):
// remove_mod_code(key) takes every range of that key out again. At most 64 ranges are kept; a
// range past them is left unnamed (its faults are then reported without the mod's name).
void add_mod_code(const void* key, const void* begin, size_t size, const std::string& mod_name);
void remove_mod_code(const void* key);
// The name of the mod whose code holds `address`, or null. Safe in a signal handler.
const char* mod_owning_code(uintptr_t address);

// The executable ranges of the loaded library holding `address` (code or data of it).
void add_library_code(const void* key, const void* address, const std::string& mod_name);

// A call to `vram`, where no code is registered, made from the host code at `caller`: the line
// "Failed to find function at 0x%08X", then the message naming the mod when `caller` is a mod's
// code, then the end of the program with status 1.
[[noreturn]] void report_missing_function(uint32_t vram, const void* caller);

// From now on a SIGSEGV or SIGBUS of a mod's code ends the program with the message (an address in
// the RDRAM reservation at `rdram` given as a game address); every other one goes to the handler
// that was there before. The calling thread gets an alternate signal stack when it has none, so that a
// stack overflow still reaches the handler (other threads need their own).
void install_fault_reports(const uint8_t* rdram);

} // namespace zarn::mods
