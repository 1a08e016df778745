#include "channelhost/problems.h"

#include "channelhost/text_format.h"

namespace channelhost {

namespace {
// The longest start of `text` no longer than `limit` bytes that ends before a character, so
// that a cut never splits one in UTF-8.
std::size_t CutPoint(std::string_view text, std::size_t limit) {
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}
}  // namespace

std::string Quoted(std::string_view text) {
    std::string out;
    if (text.size() <= maxQuotedLength) {
        AppendJsonString(out, text);
        return out;
    }
    AppendJsonString(out, text.substr(0, CutPoint(text, maxQuotedLength)));
    out.insert(out.size() - 1, "...");
    out += " (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string CutLine(std::string line) {
    if (line.size() <= maxProblemLength) return line;
    std::size_t length = line.size();
    line.resize(CutPoint(line, maxProblemLength));
    line += "... (a line of " + std::to_string(length) + " bytes, cut)";
    return line;
}

std::string FieldLabel(std::string_view field) { return "field " + Quoted(field); }

}  // namespace channelhost
