#include "channelhost/tools/progress.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace channelhost::tools {

namespace {

// A terminal redrawn more often than this only flickers.
constexpr std::int64_t redrawNanoseconds = 250000000;

std::int64_t Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

RunningCount::RunningCount(std::string label, std::string what)
    : label_(std::move(label)), what_(std::move(what)), terminal_(::isatty(STDERR_FILENO) == 1) {}

void RunningCount::Show(std::size_t count) {
    if (!terminal_) return;
    const std::int64_t now = Now();
    if (shown_ && now - lastShown_ < redrawNanoseconds) return;
    lastShown_ = now;
    shown_ = true;
    // \r back to the line's start, \033[K clears what a longer line left.
    std::fprintf(stderr, "\r%s: %zu datagram%s %s\033[K", label_.c_str(), count, count == 1 ? "" : "s", what_.c_str());
    std::fflush(stderr);
}

void RunningCount::Clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace channelhost::tools
