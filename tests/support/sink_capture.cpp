/*
 * Collects the host's debug lines by installing a static handler whose context pointer is the
 * capturing object.
 */
#include "tests/support/sink_capture.h"

namespace testing_support {

SinkCapture::SinkCapture() { host::SetDebugMessageHandler(&SinkCapture::Handle, this, &previous_, &previousContext_); }

// Each capture puts back the handler it found, so nested captures must end in reverse order of
// their creation.
SinkCapture::~SinkCapture() { host::SetDebugMessageHandler(previous_, previousContext_); }

void SinkCapture::Handle(void* context, const host::DebugLine& line) {
    // Both parts are copied into one string, so the entry does not depend on the line's own
    // storage.
    static_cast<SinkCapture*>(context)->lines_.push_back({line.level, std::string(line.text) + line.second});
}

std::vector<std::string> SinkCapture::Texts(SinkLevel level) const {
    std::vector<std::string> out;
    for (const auto& l : lines_)
        if (l.level == level) out.push_back(l.text);
    return out;
}

std::vector<std::string> SinkCapture::AllTexts() const {
    std::vector<std::string> out;
    for (const auto& l : lines_) out.push_back(l.text);
    return out;
}

int SinkCapture::Count(const std::string& text) const {
    int n = 0;
    for (const auto& l : lines_) n += l.text == text;
    return n;
}

}  // namespace testing_support
