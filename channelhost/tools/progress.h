#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The running count a long tool shows while it works ("channelhost record: 1234 datagrams"): on
// a terminal, one line on stderr rewritten in place a few times a second; elsewhere (a pipe, a
// file) nothing, so that logs keep only the closing summary.
namespace channelhost::tools {

// "1 datagram", "3 datagrams": a count in a summary line.
std::string Plural(std::size_t n, const char* one, const char* many);

class RunningCount {
public:
    // `label`: "channelhost record"; `what`: "recorded", "sent".
    RunningCount(std::string label, std::string what);
    ~RunningCount() { Clear(); }
    RunningCount(const RunningCount&) = delete;
    RunningCount& operator=(const RunningCount&) = delete;

    // The count is now `count`; the line is rewritten when it last was long enough ago.
    void Show(std::size_t count);
    // Takes the line away, before the summary or a warning is written.
    void Clear();

private:
    std::string label_;
    std::string what_;
    bool terminal_;
    bool shown_ = false;
    std::int64_t lastShown_ = 0;
};

}  // namespace channelhost::tools
