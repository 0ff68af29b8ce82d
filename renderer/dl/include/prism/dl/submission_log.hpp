// A line per framebuffer pair of every handed-over workload, for lining up what the display-list
// side submitted with what the screen showed: "time ms,colour address,pair index".
#pragma once

#include <cstdio>
#include <string>

namespace Prism {

struct Workload;

class SubmissionLog {
public:
    explicit SubmissionLog(std::string path) : path(std::move(path)) {}
    ~SubmissionLog();
    SubmissionLog(const SubmissionLog&) = delete;
    SubmissionLog& operator=(const SubmissionLog&) = delete;

    // Opens the file on first use (replacing an earlier one) and keeps it open; while it cannot
    // be opened nothing is written and the next call tries again. False when nothing was written.
    bool write(const Workload& workload, double milliseconds);

private:
    std::string path;
    std::FILE* file = nullptr;
};

} // namespace Prism
