// A notice across the top of the window that leaves the keyboard and controllers to the game:
// only the mouse works its one button. For what the user must know while a game runs and must
// not be stopped by (a modal prompt would take the game's keys).
#pragma once

#include <functional>
#include <string>

namespace zarnui {

class Button;
class Label;
class Element;

struct BannerElements {
    Element* box = nullptr;
    Label* header = nullptr;
    Label* content = nullptr;
    Button* button = nullptr;
};

// Shows the banner (made on first use, from any thread without an open UI context held), with
// the texts and the button's action; a second call refills it.
void open_banner(const std::string& header, const std::string& content, const std::string& button_text,
                 std::function<void()> on_button);
void close_banner();
bool is_banner_shown();
BannerElements get_banner_elements();

} // namespace zarnui
