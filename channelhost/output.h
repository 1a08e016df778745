#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "channelhost/host_types/trace.h"
#include "host/sinks.h"

namespace channelhost {

// The prefixes of the sink lines on stdout.
inline constexpr const char* debugPrefix = "debug: ";
inline constexpr const char* infoPrefix = "info: ";
inline constexpr const char* warningPrefix = "warning: ";

// Everything a run prints on stdout, one line each, in the order it happens: the three sinks'
// lines ("debug: ", "info: ", "warning: "; quiet drops "debug: " and the plug-ins' banners), trace lines and status
// lines. Writes through the stream's buffer and allocates nothing per line.
class OutputWriter : public TraceOutput {
public:
    OutputWriter(std::FILE* out, bool quiet) : out_(out), quiet_(quiet) {}

    void WriteLine(const char* text, std::size_t length) override;
    void SinkLine(const host::DebugLine& line);
    // "status NAME: VALUE".
    void StatusLine(const char* name, float value);
    // Hands the buffered lines to the stream; false once the stream has failed (a closed pipe).
    bool Flush();
    // The error number of the first failed Flush, or 0.
    int Error() const { return error_; }
    // From now on a write that was interrupted or would wait for the consumer drops what it
    // could not write instead of failing; an earlier failure of that kind is forgotten. For the
    // shutdown after a stop signal.
    void ForgiveInterruptedWrites();

    // A host::DebugMessageHandler whose context is an OutputWriter.
    static void Handler(void* context, const host::DebugLine& line);

private:
    std::FILE* out_;
    bool quiet_;
    int error_ = 0;
    bool forgiving_ = false;
    std::string statusLine_;
    std::string escaped_;  // a sink line's text as printed, its storage reused
};

// Keeps the sink lines written while a graph loads, so that they can be printed when it loaded
// and dropped when it did not (a bad file then shows only its problems).
class SinkRecorder {
public:
    static void Handler(void* context, const host::DebugLine& line);
    void ReplayTo(OutputWriter& writer) const;

private:
    struct Line {
        SinkLevel level;
        std::string text;
        std::string second;
    };
    std::vector<Line> lines_;
};

// Sets a sink handler for as long as it lives, then puts the previous one back.
class ScopedSinkHandler {
public:
    ScopedSinkHandler(host::DebugMessageHandler handler, void* context) {
        host::SetDebugMessageHandler(handler, context, &previous_, &previousContext_);
    }
    ~ScopedSinkHandler() { host::SetDebugMessageHandler(previous_, previousContext_); }
    ScopedSinkHandler(const ScopedSinkHandler&) = delete;
    ScopedSinkHandler& operator=(const ScopedSinkHandler&) = delete;

private:
    host::DebugMessageHandler previous_ = nullptr;
    void* previousContext_ = nullptr;
};

}  // namespace channelhost
