// Walks a PIF command block channel by channel and answers each command in its reply area.
#include "pif.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "n64os/time.hpp"

namespace zarn {

namespace {

constexpr uint8_t kSkipChannel = 0x00;
constexpr uint8_t kEndOfBlock = 0xFE;
constexpr uint8_t kFirstNonCommand = 0x40; // 0x40..0xFD and 0xFF read as padding
constexpr uint8_t kRxMask = 0x3F;
constexpr uint8_t kNoResponse = 0x80;
// An entry begins with two length bytes, so 62 is the last offset at which p + 1 still lies inside
// the 64-byte block.
constexpr size_t kLastEntryStart = 62;

enum Command : uint8_t { Status = 0x00, ReadButtons = 0x01, PakRead = 0x02, PakWrite = 0x03, Reset = 0xFF };

constexpr uint8_t kStandardController = 0x05;

// Input log (HSK_INPUT_LOG), decided on the first button read of the run.
enum class LogSwitch { Unread, Off, On };
LogSwitch g_input_log = LogSwitch::Unread;
int64_t g_last_input_line_ms[kControllerChannels] = {};

// A neutral pad prints nothing and leaves the channel's time as it was; otherwise a channel gets
// at most one line per 500 ms.
void log_input(int channel, const PadRecord& pad) {
    if (g_input_log == LogSwitch::Unread) {
        const char* v = std::getenv("HSK_INPUT_LOG");
        g_input_log = (v && v[0] == '1') ? LogSwitch::On : LogSwitch::Off;
    }
    if (g_input_log != LogSwitch::On) return;
    if (pad.buttons == 0 && pad.stick_x == 0 && pad.stick_y == 0) return;
    const int64_t now = n64os::steady_time_ms();
    if (now - g_last_input_line_ms[channel] <= 499) return;
    g_last_input_line_ms[channel] = now;
    std::fprintf(stderr, "[hsk][input] ch%d buttons=%04X stick=(%d,%d)\n", channel, unsigned(pad.buttons),
                 int(pad.stick_x), int(pad.stick_y));
}

// One command entry at p; its tx and rx bytes were checked to fit in the block.
void run_command(uint8_t* block, size_t p, size_t tx, size_t rx, int channel, const PadRecord* pads,
                 ControllerPak& pak) {
    const uint8_t command = block[p + 2];
    const uint8_t* args = block + p + 3;
    // The reply area follows the tx bytes: an entry at p = 0 with tx 1 and rx 4 has its command at
    // 2 and its reply at 3 to 6.
    uint8_t* reply = block + p + 2 + tx;
    switch (command) {
    case Status:
    case Reset:
        if (rx >= 3) {
            reply[0] = kStandardController;
            reply[1] = 0x00;
            reply[2] = channel == 0 ? 0x01 : 0x00; // only controller 1 holds a pak
        }
        return;
    case ReadButtons: {
        const PadRecord& pad = pads[channel];
        if (rx >= 4) {
            reply[0] = uint8_t(pad.buttons >> 8);
            reply[1] = uint8_t(pad.buttons);
            reply[2] = uint8_t(pad.stick_x);
            reply[3] = uint8_t(pad.stick_y);
        }
        log_input(channel, pad);
        return;
    }
    case PakRead:
        // tx must cover the command and two address bytes, rx the 32 data bytes and the check byte
        // after them.
        if (channel == 0 && tx >= 3 && rx >= kPakBlock + 1) {
            pak.read(uint16_t((args[0] << 8) | args[1]), reply);
            // The check byte is computed from the reply itself, so the read has to fill it first.
            reply[kPakBlock] = pak_data_crc(reply);
            return;
        }
        break;
    case PakWrite:
        if (channel == 0 && tx >= 3 + kPakBlock && rx >= 1) {
            const uint8_t* data = args + 2;
            pak.write(uint16_t((args[0] << 8) | args[1]), data);
            reply[0] = pak_data_crc(data);
            return;
        }
        break;
    default: break;
    }
    // Reached only through the breaks: an unknown command, a pak command on another channel, or
    // lengths too short for a pak command.
    block[p + 1] |= kNoResponse;
}

} // namespace

void pif_execute(uint8_t* block, const PadRecord* pads, ControllerPak& pak, PifAnswer answer) {
    size_t p = 0;
    int channel = 0;
    while (p <= kLastEntryStart && channel < kControllerChannels) {
        const uint8_t b = block[p];
        if (b == kEndOfBlock) break;
        if (b == kSkipChannel) {
            ++channel;
            ++p;
            continue;
        }
        // Padding moves the walk one byte on without using up a channel, unlike a skip byte.
        if (b >= kFirstNonCommand) {
            ++p;
            continue;
        }
        const size_t tx = b;
        // The mask drops a no-response flag left by an earlier answer: 0x84 still gives rx 4.
        const size_t rx = block[p + 1] & kRxMask;
        const size_t next = p + 2 + tx + rx;
        // An entry that would run past the block ends the walk unanswered. As tx is at least 1
        // here, passing this check also keeps the command byte at p + 2 inside the block.
        if (next > kPifBlockSize) break;
        if (answer == PifAnswer::ButtonReads) {
            // Other commands keep the answer and flag they already have; the channel still counts,
            // so later entries match their own pad.
            if (block[p + 2] != ReadButtons) {
                p = next;
                ++channel;
                continue;
            }
            block[p + 1] &= uint8_t(~kNoResponse); // the flag of the last answer
        }
        // The error of channel 0's record is not consulted: its command runs regardless.
        if (channel != 0 && pads[channel].error != 0)
            block[p + 1] |= kNoResponse;
        else
            run_command(block, p, tx, rx, channel, pads, pak);
        p = next;
        ++channel;
    }
}

} // namespace zarn
