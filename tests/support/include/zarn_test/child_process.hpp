// Runs a piece of code in a forked child and captures how it ended and what it wrote to
// standard output and standard error, each on its own, for checking exits and their messages.
#pragma once

#include <functional>
#include <string>

namespace zarn_test {

struct ChildOutcome {
    bool exited = false; // ended by exit(); otherwise killed by term_signal
    int exit_code = -1;
    int term_signal = 0;
    std::string out;
    std::string err;
};

// The child's exit status when body threw (the exception's text is on its stderr).
inline constexpr int kChildThrew = 70;

// The child runs body and then exits with status 0 when body returns.
ChildOutcome run_in_child(const std::function<void()>& body);

// How often `what` occurs in captured output (overlapping occurrences count).
size_t count_of(const std::string& text, const std::string& what);

} // namespace zarn_test
