#include "channelhost/tools/osc_describe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <oscpack/osc/OscReceivedElements.h>
#include <vector>

#include "osc/wire_format.h"

namespace channelhost::tools {

namespace {

void AppendHex(std::string& out, const std::uint8_t* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xF]);
    }
}

template <typename Number>
void AppendNumber(std::string& out, Number value) {
    char digits[64];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// A float or double; JSON has no NaN or infinity, so there they are the texts "nan", "inf", "-inf".
template <typename Real>
void AppendReal(std::string& out, Real value, LineFormat format) {
    if (std::isfinite(value)) {
        AppendNumber(out, value);
        return;
    }
    const char* word = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
    if (format == LineFormat::json) out.push_back('"');
    out.append(word);
    if (format == LineFormat::json) out.push_back('"');
}

// Four bytes of a 32-bit word, the most significant first.
void AppendBytes(std::string& out, osc::uint32 word, const char* separator) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        AppendNumber(out, (word >> shift) & 0xFFu);
        if (shift > 0) out.append(separator);
    }
}

// A text written as it is when it is plain (printable ASCII, no blank), else quoted, so that a
// line's words can still be told apart whatever a sender put in an address.
void AppendWord(std::string& out, const char* text, std::size_t length) {
    bool plain = length > 0;
    for (std::size_t i = 0; i < length && plain; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        plain = c > 0x20 && c < 0x7F && c != '"';
    }
    if (plain)
        out.append(text, length);
    else
        AppendJsonText(out, text, length);
}

void AppendTimeTag(std::string& out, std::uint64_t tag, std::uint64_t now) {
    out.append(TimeTagText(tag));
    if (tag == oscwire::immediateTimeTag) return;
    char distance[48];
    std::snprintf(distance, sizeof distance, " (%+.3f s)", oscwire::TimeTagDistance(tag, now));
    out.append(distance);
}

// What the walk of one datagram writes.
class Describer {
public:
    Describer(std::string& out, const std::uint8_t* data, std::size_t size, const std::string& from, LineFormat format,
              std::uint64_t now)
        : out_(out), data_(data), size_(size), from_(from), format_(format), now_(now) {}

    void Datagram() {
        const std::size_t start = out_.size();
        try {
            Walk();
        } catch (const std::exception& e) {
            // The walk catches what oscpack throws for bad bytes; anything else (no memory) still
            // leaves the datagram its one line instead of ending the monitor.
            out_.resize(start);
            bundles_.clear();
            Error(std::string("cannot show it: ") + e.what());
        }
    }

private:
    void Walk() {
        if (size_ > channelDatagramLimit) {
            Error("oversized: more than the " + std::to_string(channelDatagramLimit) + " bytes a channel reads");
            return;
        }
        if (size_ == 0) {
            Error("not OSC: an empty datagram");
            return;
        }
        const char first = static_cast<char>(data_[0]);
        if (first != oscwire::messageStart && first != oscwire::bundleStart) {
            char what[96];
            std::snprintf(what, sizeof what, "not OSC: begins with byte 0x%02x, not '/' or '#'", data_[0]);
            Error(what);
            return;
        }
        if (size_ % 4 != 0) {
            Error("malformed: cut short or padded wrong, its size is not a multiple of 4");
            return;
        }
        Packet(reinterpret_cast<const char*>(data_), size_, "");
    }

    // A packet: the datagram, or a bundle element. `where` names an element ("bundle element 2: ").
    void Packet(const char* contents, std::size_t size, const std::string& where) {
        try {
            osc::ReceivedPacket packet(contents, size);
            if (packet.IsBundle())
                Bundle(osc::ReceivedBundle(packet), where);
            else
                Message(osc::ReceivedMessage(packet), where);
        } catch (const osc::Exception& e) {
            Error(where + "malformed: " + e.what());
        }
    }

    void Bundle(const osc::ReceivedBundle& bundle, const std::string& where) {
        if (static_cast<int>(bundles_.size()) >= maxBundleDepth) {
            Error(where + "bundles nested more than " + std::to_string(maxBundleDepth) + " deep");
            return;
        }
        bundles_.push_back(bundle.TimeTag());
        if (bundle.ElementCount() == 0) EmptyBundle();
        int n = 0;
        for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd(); ++e) {
            ++n;
            const std::string at = where + "bundle element " + std::to_string(n) + ": ";
            const char* contents = e->Contents();
            const auto size = static_cast<std::size_t>(e->Size());
            if (size > 0 && contents[0] != oscwire::messageStart && contents[0] != oscwire::bundleStart) {
                char what[96];
                std::snprintf(what, sizeof what, "not OSC: begins with byte 0x%02x, not '/' or '#'",
                              static_cast<unsigned char>(contents[0]));
                Error(at + what);
                continue;
            }
            Packet(contents, size, at);
        }
        bundles_.pop_back();
    }

    void Message(const osc::ReceivedMessage& message, const std::string& where) {
        const char* address = message.AddressPattern();
        if (address[0] != oscwire::messageStart) {
            Error(where + "not OSC: an address that does not begin with '/'");
            return;
        }
        // The argument line is built apart, so that a fault found half way leaves no half line.
        std::string args;
        for (auto a = message.ArgumentsBegin(); a != message.ArgumentsEnd(); ++a) Argument(args, *a);
        const std::string types(message.TypeTags(), message.ArgumentCount());
        Start();
        if (format_ == LineFormat::json) {
            out_.append(", \"address\": ");
            AppendJsonText(out_, address, std::strlen(address));
            out_.append(", \"types\": ");
            AppendJsonText(out_, types.data(), types.size());
            out_.append(", \"args\": [");
            out_.append(args);
            out_.push_back(']');
            JsonBundles();
            out_.append("}\n");
        } else {
            out_.push_back(' ');
            AppendWord(out_, address, std::strlen(address));
            if (!types.empty()) {
                out_.push_back(' ');
                out_.append(types);
            }
            out_.append(args);
            out_.push_back('\n');
        }
    }

    void Argument(std::string& out, const osc::ReceivedMessageArgument& a) {
        const bool json = format_ == LineFormat::json;
        // In JSON, arguments are separated by ", " except just inside an array's brackets.
        if (json) {
            if (a.IsArrayEnd()) {
                out.push_back(']');
                afterOpen_ = false;
                return;
            }
            if (!afterOpen_ && !out.empty()) out.append(", ");
            afterOpen_ = false;
        } else {
            out.push_back(' ');
        }
        switch (a.TypeTag()) {
            case osc::INT32_TYPE_TAG: AppendNumber(out, a.AsInt32()); break;
            case osc::FLOAT_TYPE_TAG: AppendReal(out, a.AsFloat(), format_); break;
            case osc::STRING_TYPE_TAG: AppendJsonText(out, a.AsString(), std::strlen(a.AsString())); break;
            case osc::BLOB_TYPE_TAG: {
                const void* blob = nullptr;
                osc::osc_bundle_element_size_t size = 0;
                a.AsBlob(blob, size);
                out.append(json ? "{\"blob\": \"" : "<");
                AppendHex(out, static_cast<const std::uint8_t*>(blob), static_cast<std::size_t>(size));
                out.append(json ? "\"}" : ">");
                break;
            }
            case osc::INT64_TYPE_TAG: AppendNumber(out, static_cast<std::int64_t>(a.AsInt64())); break;
            case osc::TIME_TAG_TYPE_TAG:
                if (json) {
                    out.append("{\"timetag\": ");
                    AppendNumber(out, static_cast<std::uint64_t>(a.AsTimeTag()));
                    out.push_back('}');
                } else {
                    AppendTimeTag(out, a.AsTimeTag(), now_);
                }
                break;
            case osc::DOUBLE_TYPE_TAG: AppendReal(out, a.AsDouble(), format_); break;
            case osc::SYMBOL_TYPE_TAG:
                if (json) out.append("{\"symbol\": ");
                AppendJsonText(out, a.AsSymbol(), std::strlen(a.AsSymbol()));
                if (json) out.push_back('}');
                break;
            case osc::CHAR_TYPE_TAG: {
                const char c = a.AsChar();
                if (json) {
                    out.append("{\"char\": ");
                    AppendJsonText(out, &c, 1);
                    out.push_back('}');
                } else {
                    out.push_back('\'');
                    std::string quoted;
                    AppendJsonText(quoted, &c, 1);
                    out.append(quoted, 1, quoted.size() - 2);
                    out.push_back('\'');
                }
                break;
            }
            case osc::RGBA_COLOR_TYPE_TAG:
                out.append(json ? "{\"rgba\": [" : "rgba(");
                AppendBytes(out, a.AsRgbaColor(), json ? ", " : ",");
                out.append(json ? "]}" : ")");
                break;
            case osc::MIDI_MESSAGE_TYPE_TAG:
                out.append(json ? "{\"midi\": [" : "midi(");
                AppendBytes(out, a.AsMidiMessage(), json ? ", " : ",");
                out.append(json ? "]}" : ")");
                break;
            case osc::TRUE_TYPE_TAG: out.append("true"); break;
            case osc::FALSE_TYPE_TAG: out.append("false"); break;
            case osc::NIL_TYPE_TAG: out.append(json ? "null" : "nil"); break;
            case osc::INFINITUM_TYPE_TAG: out.append(json ? "\"inf\"" : "inf"); break;
            case osc::ARRAY_BEGIN_TYPE_TAG:
                out.push_back('[');
                afterOpen_ = json;
                break;
            case osc::ARRAY_END_TYPE_TAG: out.push_back(']'); break;
            default: throw osc::MalformedMessageException("unknown type tag");
        }
    }

    void EmptyBundle() {
        Start();
        if (format_ == LineFormat::json) {
            out_.append(", \"elements\": 0");
            JsonBundles();
            out_.append("}\n");
        } else {
            out_.append(" (no elements)\n");
        }
    }

    // The sender, and in text the time tags of the bundles around the message.
    void Start() {
        if (format_ == LineFormat::json) {
            out_.append("{\"from\": ");
            AppendJsonText(out_, from_.data(), from_.size());
            return;
        }
        out_.append(from_);
        for (std::uint64_t tag : bundles_) {
            out_.append(" #bundle ");
            AppendTimeTag(out_, tag, now_);
        }
    }

    void JsonBundles() {
        if (bundles_.empty()) return;
        out_.append(", \"bundle\": [");
        for (std::size_t i = 0; i < bundles_.size(); ++i) {
            if (i > 0) out_.append(", ");
            AppendNumber(out_, bundles_[i]);
        }
        out_.push_back(']');
    }

    void Error(const std::string& what) {
        const std::size_t shown = std::min(size_, hexShown);
        std::string hex;
        AppendHex(hex, data_, shown);
        if (format_ == LineFormat::json) {
            out_.append("{\"from\": ");
            AppendJsonText(out_, from_.data(), from_.size());
            out_.append(", \"error\": ");
            AppendJsonText(out_, what.data(), what.size());
            out_.append(", \"hex\": \"");
            out_.append(hex);
            out_.append("\"}\n");
        } else {
            out_.append(from_);
            out_.append(" error: ");
            out_.append(what);
            out_.append(" (");
            out_.append(std::to_string(size_));
            out_.append(size_ == 1 ? " byte" : " bytes");
            out_.append(shown > 0 ? "): " : ")");
            out_.append(hex);
            if (shown < size_) out_.append("...");
            out_.push_back('\n');
        }
    }

    std::string& out_;
    const std::uint8_t* data_;
    std::size_t size_;
    const std::string& from_;
    LineFormat format_;
    std::uint64_t now_;
    std::vector<std::uint64_t> bundles_;
    bool afterOpen_ = false;
};

// The length of the valid UTF-8 sequence at the start of the `available` bytes at p, or 0.
std::size_t Utf8Sequence(const unsigned char* p, std::size_t available) {
    const unsigned char c = p[0];
    std::size_t length;
    std::uint32_t lowest;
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
    std::uint32_t code = c & (0x3Fu >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3Fu);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

void AppendJsonText(std::string& out, const char* text, std::size_t length) {
    static constexpr char digits[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    out.push_back('"');
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = p[i];
        if (c == '"') {
            out.append("\\\"");
        } else if (c == '\\') {
            out.append("\\\\");
        } else if (c == '\n') {
            out.append("\\n");
        } else if (c == '\t') {
            out.append("\\t");
        } else if (c < 0x20 || c == 0x7F) {
            out.append("\\u00");
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xF]);
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (std::size_t n = Utf8Sequence(p + i, length - i)) {
            out.append(text + i, n);
            i += n - 1;
        } else {
            out.append("\\u00");
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xF]);
        }
    }
    out.push_back('"');
}

std::string TimeTagText(std::uint64_t tag) {
    if (tag == oscwire::immediateTimeTag) return "immediately";
    const auto seconds1900 = static_cast<std::int64_t>(tag >> 32);
    const std::uint64_t fraction = tag & 0xFFFFFFFFu;
    const auto micro = static_cast<long>((fraction * 1000000u) >> 32);
    const std::time_t unix = static_cast<std::time_t>(seconds1900 - static_cast<std::int64_t>(oscwire::secondsFrom1900To1970));
    std::tm utc{};
    gmtime_r(&unix, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, micro);
    return text;
}

void DescribeDatagram(std::string& out, const std::uint8_t* data, std::size_t size, const std::string& from,
                      LineFormat format, std::uint64_t now) {
    Describer(out, data, size, from, format, now).Datagram();
}

}  // namespace channelhost::tools
