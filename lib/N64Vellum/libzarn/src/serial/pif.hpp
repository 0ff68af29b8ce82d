// The PIF's answer to a 64-byte command block: controller status and reads, pak commands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pak.hpp"
#include "zarn/input.hpp"

namespace zarn {

constexpr size_t kPifBlockSize = 64;

// What a walk of the block answers: every command (the game has just written the block), or the
// button reads alone (a block already answered is read back again: its pak commands must not
// run twice, its button reads must carry the buttons held now).
enum class PifAnswer { Everything, ButtonReads };

// Answers the block (64 bytes, game byte order) in place from the four pad records; pak
// commands on channel 0 go to pak. Never reads or writes outside the block.
void pif_execute(uint8_t* block, const PadRecord* pads, ControllerPak& pak, PifAnswer answer = PifAnswer::Everything);

} // namespace zarn
