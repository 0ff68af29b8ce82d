// What the program's start uses of the UI: program identity and folders, fonts and images,
// the launcher's content, the configuration tabs, the error box and the render context.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "n64os/renderer_context.hpp"
#include "zarnui/config.hpp"
#include "zarnui/element.hpp"
#include "zarnui/elements.hpp"
#include "zarnui/launcher.hpp"
#include "zarnui/program_config.hpp"
#include "zarnui/style.hpp"
#include "zarnui/theme.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"

namespace Prism {
struct GBIDatabase;
}

namespace zarnui {

namespace renderer {
// A zarnui::renderer::PrismContext (zarnui/prism_context.hpp).
std::unique_ptr<n64os::renderer::RendererContext> create_prism_context(uint8_t* rdram, n64os::WindowHandle window,
                                                                       int32_t presentation_mode, bool developer_mode);
// The graphics microcodes contexts made from now on recognise, instead of the renderer's built-in
// list (null: the built-in list); the database must outlive them.
void set_microcode_database(const Prism::GBIDatabase* database);
// Called once, on the graphics thread, the first time a display list's graphics microcode is not
// in that list (nothing of the game can be drawn): the program tells the user.
void set_unknown_microcode_handler(void (*handler)());
} // namespace renderer

} // namespace zarnui
