#pragma once
#include <string>
#include <vector>

#include "host/sinks.h"

namespace testing_support {

// One captured line: its sink and its whole text (text followed by its second part).
struct CapturedLine {
    SinkLevel level;
    std::string text;
    bool operator==(const CapturedLine& o) const { return level == o.level && text == o.text; }
};

// Captures every sink line while it lives, then restores the previous handler.
class SinkCapture {
public:
    SinkCapture();
    ~SinkCapture();
    SinkCapture(const SinkCapture&) = delete;
    SinkCapture& operator=(const SinkCapture&) = delete;

    const std::vector<CapturedLine>& Lines() const { return lines_; }
    // The texts written to one sink, in order.
    std::vector<std::string> Texts(SinkLevel level) const;
    // Every text, whatever the sink.
    std::vector<std::string> AllTexts() const;
    // How many lines (of any sink) equal `text`.
    int Count(const std::string& text) const;
    bool Contains(const std::string& text) const { return Count(text) > 0; }
    void Clear() { lines_.clear(); }

private:
    static void Handle(void* context, const host::DebugLine& line);
    std::vector<CapturedLine> lines_;
    host::DebugMessageHandler previous_ = nullptr;
    void* previousContext_ = nullptr;
};

}  // namespace testing_support
