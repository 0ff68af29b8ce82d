// The non-persistent settings the display-list side and the frame pipeline both read: the
// emulator switches the inspector edits and the enhancements. Header only.
#pragma once

#include <cstdint>

namespace Prism {

struct EmulatorConfiguration {
    bool postBlendNoise = true;
    bool postBlendNoiseNegative = false;
    bool renderToRAM = true;
    bool copyWithGPU = true;
};

struct EnhancementConfiguration {
    enum class PresentationMode : uint32_t { Console = 0, SkipBuffering = 1, PresentEarly = 2 };

    bool reinterpretationFixULS = true;
    PresentationMode presentationMode = PresentationMode::Console;
    bool removeBlackBorders = true;
    bool fixRectLR = true;
    bool forceBranch = false;
    bool fixBilerpMismatch = true;
    bool framebufferFastPath = true;
    bool scaleLOD = false;
};

} // namespace Prism
