// The game's audio microcode as host code: runs the command list of the audio task whose record
// and data image the task runner put into DMEM.
#pragma once

#include <cstdint>

#include "zarn/rsp.hpp"

namespace rsp {

// The microcode itself; its sample loops work eight lanes at a time with SSE2 where the buffers
// allow it, and with AVX2 where the processor has it too. `ucode` is not read.
zarn::RspExitReason krv64_audio_ucode(uint8_t* rdram, uint32_t ucode);
// The same held to its SSE2 loops on any processor: what the AVX2 loops are checked against.
zarn::RspExitReason krv64_audio_ucode_sse2(uint8_t* rdram, uint32_t ucode);
// Whether krv64_audio_ucode takes the AVX2 loops on this processor.
bool krv64_audio_ucode_wide();
// The same microcode with plain per-sample loops: the reference the vector loops are checked
// and timed against.
zarn::RspExitReason krv64_audio_ucode_scalar(uint8_t* rdram, uint32_t ucode);

} // namespace rsp
