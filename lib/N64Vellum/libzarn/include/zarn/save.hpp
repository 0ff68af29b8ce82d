// Save memory as the game start and shutdown see it.
#pragma once

#include <cstdint>

namespace zarn {

// Sizes and loads the save image and starts the save writer; once per game start.
void save_start(uint8_t* rdram);
// Waits for the save writer, when one was started.
void save_writer_join();

} // namespace zarn
