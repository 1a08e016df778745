#include "channelhost/text_format.h"

namespace channelhost {

namespace {

// The length of the valid UTF-8 sequence at the start of the `available` bytes at p, or 0.
std::size_t Utf8Sequence(const unsigned char* p, std::size_t available) {
    const unsigned char c = p[0];
    std::size_t length;
    std::uint32_t lowest;
    // C0 and C1 could only start overlong forms, and 80 to BF only continue a sequence, so none of
    // them leads one.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (available < length) return 0;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82 AC
    // gives 2, then 0x82, then 0x20AC.
    std::uint32_t code = c & (0x3Fu >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3Fu);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates and values past the last
    // code point.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

void AppendByteEscape(std::string& out, unsigned char c) {
    char digits[2];
    udp::WriteHex(digits, &c, 1, udp::HexLetters::lower);
    out.append("\\u00");
    out.append(digits, 2);
}

// How a text is escaped: inside a JSON string, or on a line of its own.
enum class Escaping { json, line };

// Appends `text` with each control character and each byte that is not part of valid UTF-8
// escaped as JSON escapes them; in a JSON string also quotes and backslashes, on a line also
// the C1 controls (U+0080 to U+009F), which some terminals obey as ESC sequences.
void AppendEscaped(std::string& out, std::string_view text, Escaping how) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = text.size();
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = p[i];
        if (how == Escaping::json && (c == '"' || c == '\\')) {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
            continue;
        }
        switch (c) {
            case '\n': out.append("\\n"); continue;
            case '\r': out.append("\\r"); continue;
            case '\t': out.append("\\t"); continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            AppendByteEscape(out, c);
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (std::size_t n = Utf8Sequence(p + i, length - i)) {
            if (how == Escaping::line && c == 0xC2 && p[i + 1] < 0xA0) {
                AppendByteEscape(out, p[i + 1]);  // U+0080 to U+009F
            } else {
                out.append(text.data() + i, n);
            }
            i += n - 1;
        } else {
            AppendByteEscape(out, c);
        }
    }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    AppendEscaped(out, text, Escaping::json);
    out.push_back('"');
}

void AppendPrintable(std::string& out, std::string_view text) { AppendEscaped(out, text, Escaping::line); }

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendPrintable(out, text);
    return out;
}

bool IsPrintable(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7F) return false;
    return true;
}

std::string ValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (std::size_t n = Utf8Sequence(p + i, text.size() - i)) {
            out.append(text.data() + i, n);
            i += n - 1;
        } else {
            // Two bytes hold U+0080 to U+00FF: FF becomes C3 BF.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

void AppendHex(std::string& out, const std::uint8_t* data, std::size_t size, udp::HexLetters letters) {
    const std::size_t start = out.size();
    // Grown first, since WriteHex fills the two characters per byte in place.
    out.resize(start + 2 * size);
    udp::WriteHex(out.data() + start, data, size, letters);
}

}  // namespace channelhost
