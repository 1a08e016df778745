#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include <a3d/sdk.h>
#include "host/channel_ops.h"
#include "host/sinks.h"

// A run's failures in words. A plug-in channel reports a failure as a negative status (a
// Windows Sockets failure as the negated error number) and a debug line that --quiet hides and
// a busy output buries; the first failure of each channel also goes to stderr, once, saying
// which channel, what it tried and what the number means:
//   channelhost: catch (Portcatch): UDP port 9000 is already in use (-10048)
namespace channelhost {

// What the Windows Sockets error `code` (positive, as WSAGetLastError gives it) means, or null
// for a number the table lacks.
const char* WinsockWords(int code);
// Every number WinsockWords has words for, in rising order.
std::vector<int> WinsockCodes();

// The words for `status` of `channel`: for a Windows Sockets number its meaning with what the
// channel tried (its port, its address), else the line it wrote last (`lastLine`, null for
// none) without its type name, else "failed".
std::string FailureWords(A3d_Channel& channel, int status, const char* lastLine);

// Watches a run's evaluations (as the EvaluationObserver) and sink lines, and writes the first
// failure of each plug-in channel to `out`. Allocates nothing per evaluation once reserved.
class FailureReport {
public:
    explicit FailureReport(std::FILE* out) : out_(out) {}
    // Room for this many failing channels, so that a report allocates nothing in a frame.
    void Reserve(std::size_t channels) {
        failed_.reserve(channels);
        readersDown_.reserve(channels);
    }

    void Evaluated(A3d_Channel& channel, float value);
    void SinkLine(const host::DebugLine& line);

    static void Observer(void* context, A3d_Channel& channel, float value) {
        static_cast<FailureReport*>(context)->Evaluated(channel, value);
    }

    // The readers that stopped listening for good: a Windows Sockets failure other than an
    // oversized datagram (-10040) leaves a reader failed, and nothing retries. "catch
    // (Portcatch)" each.
    const std::vector<std::string>& ReadersDown() const { return readersDown_; }
    // Whether `reader` is among them.
    bool Down(const A3d_Channel& reader) const;

private:
    // "catch (Portcatch)".
    static std::string Label(A3d_Channel& channel);
    // A channel that failed, whether it is a reader and whether that reader is down.
    struct Failed {
        const A3d_Channel* channel;
        bool reader;
        bool down;
    };
    std::FILE* out_;
    std::vector<Failed> failed_;
    std::vector<std::string> readersDown_;
    // The text of the last sink line, cut to fit: the channel's own words for its failure.
    char lastLine_[256] = {};
    bool lineSinceEvaluation_ = false;
};

}  // namespace channelhost
