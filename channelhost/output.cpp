#include "channelhost/output.h"
#include "channelhost/text_format.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <stdio_ext.h>

#include "frame/plugin_frame.h"

namespace channelhost {

namespace {
// The prefix of a status line; the channel's name and ": " follow.
constexpr const char* statusPrefix = "status ";

const char* PrefixOf(SinkLevel level) {
    switch (level) {
        case SinkLevel::Debug: return debugPrefix;
        case SinkLevel::Info: return infoPrefix;
        case SinkLevel::Warning: return warningPrefix;
    }
    return debugPrefix;
}
}  // namespace

void OutputWriter::WriteLine(const char* text, std::size_t length) {
    std::fwrite(text, 1, length, out_);
    std::fputc('\n', out_);
}

namespace {
// The three info lines each plug-in writes when an instance is made: a blank, "Plug-in NAME"
// and the author line with the build date.
bool IsBannerLine(const host::DebugLine& line) {
    if (line.level != SinkLevel::Info) return false;
    return (std::strcmp(line.text, " ") == 0 && line.second[0] == '\0') || std::strcmp(line.text, "Plug-in ") == 0 ||
           std::strcmp(line.text, frame::authorLine) == 0;
}
}  // namespace

void OutputWriter::SinkLine(const host::DebugLine& line) {
    if (quiet_ && (line.level == SinkLevel::Debug || IsBannerLine(line))) return;
    std::fputs(PrefixOf(line.level), out_);
    // A plug-in's text, printed escaped when it holds more than printable ASCII: a newline or
    // an ESC sequence in it neither breaks the line nor reaches the terminal as a command.
    for (const char* part : {line.text, line.second}) {
        const std::string_view text(part);
        if (IsPrintable(text)) {
            std::fwrite(text.data(), 1, text.size(), out_);
            continue;
        }
        escaped_.clear();
        AppendPrintable(escaped_, text);
        std::fwrite(escaped_.data(), 1, escaped_.size(), out_);
    }
    std::fputc('\n', out_);
}

void OutputWriter::StatusLine(const char* name, float value) {
    statusLine_.clear();
    statusLine_.append(statusPrefix);
    statusLine_.append(name);
    statusLine_.append(": ");
    AppendNumber(statusLine_, value);
    WriteLine(statusLine_.data(), statusLine_.size());
}

namespace {
bool Interrupted(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }
}  // namespace

void OutputWriter::ForgiveInterruptedWrites() {
    forgiving_ = true;
    if (Interrupted(error_)) {
        error_ = 0;
        __fpurge(out_);
        std::clearerr(out_);
    }
}

bool OutputWriter::Flush() {
    errno = 0;
    if (std::fflush(out_) == 0 && !std::ferror(out_)) return true;
    if (forgiving_ && Interrupted(errno)) {
        __fpurge(out_);
        std::clearerr(out_);
        return true;
    }
    // The first failure is the one to report; later calls may leave another errno behind.
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    return false;
}

void OutputWriter::Handler(void* context, const host::DebugLine& line) { static_cast<OutputWriter*>(context)->SinkLine(line); }

void SinkRecorder::Handler(void* context, const host::DebugLine& line) {
    // The call comes from inside a channel: out of memory loses the line, it never throws there.
    try {
        static_cast<SinkRecorder*>(context)->lines_.push_back({line.level, line.text, line.second});
    } catch (...) {
    }
}

void SinkRecorder::ReplayTo(OutputWriter& writer) const {
    for (const Line& l : lines_) writer.SinkLine({l.level, l.text.c_str(), l.second.c_str()});
}

}  // namespace channelhost
