// The program's one modal dialog for questions and notices, in a UI context of its own: a header,
// a content text and up to two buttons over a dimmed window. A new prompt replaces the shown one.
#pragma once

#include "zarnui/elements.hpp"

#include <functional>
#include <string>

namespace zarnui {

void init_prompt_elements();
// focus: 0 the confirm button, 1 the cancel button.
void open_prompt(const std::string& header, const std::string& content, const std::string& confirm_text,
                 const std::string& cancel_text, std::function<void()> on_confirm, std::function<void()> on_cancel,
                 ButtonStyle confirm_style, ButtonStyle cancel_style, int focus);
// One button, in the cancel slot.
void open_info_prompt(const std::string& header, const std::string& content, const std::string& button_text,
                      std::function<void()> on_button, ButtonStyle button_style);
// No buttons; the caller closes it.
void open_notification_prompt(const std::string& header, const std::string& content);
void close_prompt();
// Opens the next queued UI notice (and the configuration files' load notices) when no prompt is
// shown; the UI frame calls it.
void show_pending_notices();
void open_quit_game_prompt();

// For tests and screens that look at the prompt.
struct PromptElements {
    ContextId context;
    Label* header = nullptr;
    Label* content = nullptr;
    Element* button_row = nullptr;
    Button* confirm = nullptr;
    Button* cancel = nullptr;
};
PromptElements get_prompt_elements();

} // namespace zarnui
