// The game's sound: audio start-up and the audio manager thread, the music and sound-effect
// players with their volumes and the sound-command thread, and the sound and music requests the
// overlays make: the fixed words their routines share.
#pragma once

#include <cstdint>
#include <cstring>

#include "../../shared.hpp"
#include "../routines.hpp"

// ---- audio start-up and the audio manager thread ----

// ---- music and sound effects ----

// ---- sound and music requests ----

namespace game {

namespace sound {

// Audio heap and synthesizer set-up.
constexpr uint32_t kAudioHeap = 0x800566E0, kAudioHeapBase = 0x80100000, kAudioHeapBytes = 0x43000;
constexpr uint32_t kGlobals = 0x800566F0, kConfig = 0x80056740;
constexpr uint32_t kMinFrame = 0x80056DA8, kFrame = 0x80056DAC, kMaxFrame = 0x80056DB0;
constexpr uint32_t kRequestedRate = 22050;
// Output frames, command lists and the frame bookkeeping.
constexpr uint32_t kInfos = 0x800590B0, kLists = 0x800590C0, kListBytes = 0x4000;
constexpr uint32_t kFrameCounter = 0x8002DE84, kListIndex = 0x8002DE8C, kPendingInfo = 0x8002DE9C;
namespace info {
constexpr uint32_t buffer = 0x00, count = 0x04, task = 0x08, msg_type = 0x60, self = 0x64;
constexpr uint32_t kBytes = 128;
} // namespace info
// Queues and threads.
constexpr uint32_t kFrameQueue = 0x80056D70, kFrameQueueBuffer = 0x80056D88;
constexpr uint32_t kReplyQueue = 0x80059078, kReplyQueueBuffer = 0x80059090;
constexpr uint32_t kDmaQueue = 0x800569A8, kDmaQueueBuffer = 0x80056B40;
constexpr uint32_t kCartHandle = 0x800569A4;
constexpr uint32_t kMgrThread = 0x80054530, kMgrStackTop = 0x800566E0;
constexpr uint32_t kCmdThread = 0x80056DB8, kCmdStackTop = 0x80058F68;
// Sample DMA cache.
constexpr uint32_t kDmaState = 0x80056B80, kDmaBuffers = 0x80056B90, kDmaRequests = 0x800569C0;
constexpr uint32_t kDmaStarted = 0x8002DE88;
constexpr uint32_t kDmaBufferCount = 24, kDmaRequestCount = 16, kDmaBlockBytes = 3584;
namespace dma_state {
constexpr uint32_t initialised = 0x00, used = 0x04, free = 0x08;
}
namespace dma_buffer {
constexpr uint32_t next = 0x00, prev = 0x04, rom = 0x08, last_frame = 0x0C, ram = 0x10;
constexpr uint32_t kBytes = 20;
} // namespace dma_buffer
constexpr uint32_t kIoMesgBytes = 24;
// The fixed fields of the audio task.
constexpr uint32_t kBootCode = 0x8002A740, kBootBytes = 0xD0;
constexpr uint32_t kUcode = 0x8002A810, kUcodeBytes = 0x1000;
constexpr uint32_t kUcodeData = 0x80048DA0, kUcodeDataBytes = 0x800;

// Banks and players.
constexpr uint32_t kMusicBankWord = 0x80056794, kMusicBankRom = 0xD736F0, kMusicBankBytes = 0x8880;
constexpr uint32_t kMusicWaveRom = 0xD7BF70;
constexpr uint32_t kSfxBankWord = 0x80056798, kSfxBankRom = 0xC847B0, kSfxBankBytes = 0x8FA0;
constexpr uint32_t kSfxWaveRom = 0xC8D750;
constexpr uint32_t kSeqConfig = 0x80056768, kMusicPlayer = 0x800567C8, kSequence = 0x80056848;
constexpr uint32_t kSeqTableWord = 0x8005679C, kSeqTableRom = 0xEF3FF0;
constexpr uint32_t kSeqBufferWord = 0x80056940, kSeqBufferBytes = 40000;
constexpr uint32_t kLastSequence = 0x8002DE80, kMusicLevel = 0x8002DE94, kMusicScale = 0x80040240;
constexpr uint32_t kMasterVolume = 0x8002DE90, kStereo = 0x800567A0, kSavedPans = 0x800567A8;
constexpr uint32_t kSavedPanCount = 32;
constexpr uint32_t kSndConfig = 0x80056788, kSfxPlayer = 0x80056948;
constexpr uint32_t kSfxInstrument = 0x8005699C, kSfxCount = 0x800569A0;
constexpr uint32_t kSfxLevel = 0x8002DE98, kSfxScale = 0x80040248;
// Sound-command thread.
constexpr uint32_t kCmdQueue = 0x80058F68, kCmdQueueBuffer = 0x80058F80, kCmdMessages = 20;
constexpr uint32_t kFreeNodes = 0x80058FD0, kActiveNodes = 0x80058FD4, kNodes = 0x80058FD8, kNodeCount = 20;
namespace node {
constexpr uint32_t next = 0x00, id = 0x04;
constexpr uint32_t kBytes = 8;
} // namespace node
// sound_handle.
namespace handle {
constexpr uint32_t id = 0x00, volume = 0x02, pitch = 0x04, pan = 0x08, fx_mix = 0x09, priority = 0x0A;
constexpr uint32_t kBytes = 12;
} // namespace handle

// Requests: rings of three handles.
constexpr uint32_t kSlotRings = 0x80068B90, kEffectRing = 0x80068C30, kVoiceRing = 0x80068C58, kRingBytes = 40;
namespace ring {
constexpr uint32_t index = 0x00, handles = 0x04;
}
constexpr uint32_t kSlotControllers = 0x80072498, kSlotRumbleAllowed = 0x80068E40;
constexpr uint32_t kEffectPitch = 0x8002E084, kEffectVolume = 0x8002E390, kRemapped = 0x8002DDE8;
constexpr uint32_t kVoiceEffect = 0x8002E452, kVoiceVolume = 0x8002E4EB, kVoicePitch = 0x8002E537;
constexpr uint32_t kVoiceRumble = 0x8002E59B;
constexpr uint32_t kRumbleOn = 0x8002E584, kRumbleOff = 0x8002E58C, kRumbleCount = 0x8002E594;
constexpr uint32_t kGroupVoiceTables = 0x8002F350;
constexpr uint32_t kVolumeScale = 0x80040330, kVolumeCap = 0x80040338, kPitchScale = 0x80040340,
                   kHeightThreshold = 0x80040348;
constexpr uint32_t kAnnouncerEnable = 0x8003EE7C, kAnnouncerBusy = 0x8003EE80, kAnnouncerHold = 0x8003EE84,
                   kAnnouncerLast = 0x8003EE88;
constexpr uint32_t kMusicRestore = 0x8003EE90, kMusicPlaying = 0x8003EE94, kMusicTarget = 0x8003EE98;
constexpr uint32_t kRestoreVolume = 0x8005D080, kFadeVolume = 0x8005D084, kFadeStep = 0x8005D088;
constexpr int32_t kLastEffect = 194, kTracks = 29;

} // namespace sound
} // namespace game
