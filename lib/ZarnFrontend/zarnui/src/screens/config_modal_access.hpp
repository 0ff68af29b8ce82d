// The configuration modal's entry points the launcher, the mod menu and the dropped-file installer
// call (the modal's own screen defines them).
#pragma once

#include "zarnui/modal.hpp"

#include <functional>
#include <string>

namespace zarnui::config {

ContextId get_config_modal_context();
void select_config_tab(const std::string& id);
void open_config_modal();
void register_tab(const std::string& name, const std::string& id, std::function<void(ContextId, Element*)> builder,
                  std::function<bool(TabCloseContext)> can_close, std::function<void(TabCloseContext)> on_close);

} // namespace zarnui::config
