#pragma once
#include <string>
#include <string_view>

namespace channelhost {

// Appends `text` as a JSON string: in quotes, with quotes, backslashes and control characters
// (DEL included) escaped, so that it reads back as it was and never breaks a line.
inline void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out.push_back('"');
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out.append("\\u00");
                    out.push_back(digits[c >> 4]);
                    out.push_back(digits[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

}  // namespace channelhost
