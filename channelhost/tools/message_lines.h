#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "channelhost/tools/osc_writer.h"
#include "channelhost/tools/tools.h"

// The monitor's lines read back into datagrams, as oscsendfile reads oscdump's: its text lines
// and its JSON lines alike, so that what was watched can be sent again with its timing.
namespace channelhost::tools {

// Writes one message of the command line's words into `p` (send.cpp). ToolError (exit 2) for
// types and values that do not fit; OscWriter::TooLarge past the writer's limit.
void AppendMessageWords(OscWriter& p, const MessageWords& words);

// One monitor line read: its arrival time (when it has one), sender, the time tags of the
// bundles around its message (outermost first) and the message, if it holds one (an empty
// bundle's line holds none).
struct MonitorLine {
    bool timed = false;
    std::int64_t nanoseconds = 0;  // since 1970, or since the monitor began (elapsed)
    std::string time;              // as written, so that the lines of one datagram are told apart
    std::string from;
    std::vector<std::uint64_t> bundles;
    bool hasMessage = false;
    MessageWords message;
};
// Reads one line, text or JSON (one that begins with '{'); false with `problem` set for a line
// that holds no message to send again: an error line, or one that cannot be read.
bool ReadMonitorLine(const std::string& line, MonitorLine& out, std::string& problem);

struct LineDatagram {
    bool timed = false;
    std::int64_t nanoseconds = 0;
    std::vector<std::uint8_t> bytes;
};

// Reads lines as they come and gives one datagram per message, or per bundle: consecutive lines
// of one datagram (the same arrival time and sender, in the same outermost bundle) become one
// bundle again, nested as the time tags say.
class MessageLineReader {
public:
    explicit MessageLineReader(std::istream& in) : in_(in) {}
    bool Next(LineDatagram& out);
    // Lines that held nothing to send (blank, error lines, lines that cannot be read), and the
    // first one's problem with its line number.
    std::size_t LeftOut() const { return leftOut_; }
    const std::string& FirstProblem() const { return firstProblem_; }

private:
    bool ReadLine(MonitorLine& line);

    std::istream& in_;
    std::size_t lineNumber_ = 0;
    std::size_t leftOut_ = 0;
    std::string firstProblem_;
    bool pending_ = false;  // `next_` was read but belongs to the next datagram
    MonitorLine next_;
};

}  // namespace channelhost::tools
