// channelhost send HOST PORT ADDRESS [TYPES VALUES...] [--bundle]: one OSC message, as oscsend
// sends it, in every OSC 1.0 and 1.1 type.
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "channelhost/tools/tools.h"
#include "channelhost/tools/udp.h"
#include "osc/wire_format.h"

namespace channelhost::tools {

namespace {

// The tags that take no value.
bool TakesNoValue(char tag) {
    return tag == 'T' || tag == 'F' || tag == 'N' || tag == 'I' || tag == '[' || tag == ']';
}

[[noreturn]] void Refuse(const std::string& what) { throw ToolError(what, 2); }

std::string ValueLabel(std::size_t index, char tag, const std::string& text) {
    return "value " + std::to_string(index + 1) + " (" + tag + ") \"" + text + "\"";
}

// Decimal, as oscsend reads it: "010" is ten, "0x10" is no number. An optional sign, digits,
// nothing else (no blanks, which strtoll would skip).
std::int64_t WholeNumber(const std::string& text, std::int64_t low, std::int64_t high, const std::string& label) {
    const std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    errno = 0;
    char* end = nullptr;
    const bool shaped = text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
    const long long n = shaped ? std::strtoll(text.c_str(), &end, 10) : 0;
    if (!shaped || errno == ERANGE || n < low || n > high)
        Refuse(label + ": must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return n;
}

// Whether `text` spells an infinity, as strtod reads one ("inf", "-Infinity").
bool SpellsInfinity(const std::string& text) {
    std::string word;
    for (char c : text) word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.erase(0, 1);
    return word == "inf" || word == "infinity";
}

// A number strtod reads whole (decimal, exponent, hex, "inf", "nan"). One too large for the
// type is refused rather than sent as an infinity the sender never wrote.
double RealNumber(const std::string& text, bool single, const std::string& label) {
    char* end = nullptr;
    const bool blank = text.empty() || std::isspace(static_cast<unsigned char>(text[0]));
    const double d = blank ? 0.0 : std::strtod(text.c_str(), &end);
    if (blank || *end != '\0') Refuse(label + ": must be a number");
    const bool infinite = single ? std::isinf(static_cast<float>(d)) : std::isinf(d);
    if (infinite && !SpellsInfinity(text))
        Refuse(label + ": is beyond the largest " + (single ? "float (3.4e38)" : "double (1.8e308)") +
               "; write inf for an infinity");
    return d;
}

std::vector<std::uint8_t> HexBytes(const std::string& text, const std::string& label) {
    if (text.size() % 2 != 0 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        Refuse(label + ": must be hex digits, two per byte");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Four bytes given as eight hex digits, the first byte first (r: red green blue alpha; m: port,
// status, two data bytes), as oscsend takes a MIDI message.
osc::uint32 FourBytes(const std::string& text, const std::string& label) {
    if (text.size() != 8) Refuse(label + ": must be 8 hex digits, two per byte");
    std::vector<std::uint8_t> b = HexBytes(text, label);
    return static_cast<osc::uint32>(b[0]) << 24 | static_cast<osc::uint32>(b[1]) << 16 |
           static_cast<osc::uint32>(b[2]) << 8 | b[3];
}

// "now", "immediately", a decimal number, "0x" and up to 16 hex digits, or seconds and fraction
// in hex as oscdump writes them ("00000001.00000002"). No sign and no blanks: strtoull would
// read " -1" as 2^64 - 1.
std::uint64_t TimeTagValue(const std::string& text, const std::string& label) {
    if (text == "now") return oscwire::CurrentTimeTag();
    if (text == "immediately") return oscwire::immediateTimeTag;
    const auto all = [&](std::size_t from, std::size_t to, const char* digits) {
        return to > from && text.find_first_not_of(digits, from) >= to;
    };
    static const char* hex = "0123456789abcdefABCDEF";
    std::uint64_t n = 0;
    bool read = false;
    if (text.size() > 2 && text.size() <= 18 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        all(2, text.size(), hex)) {
        n = std::strtoull(text.c_str() + 2, nullptr, 16);
        read = true;
    } else if (text.size() == 17 && text[8] == '.' && all(0, 8, hex) && all(9, 17, hex)) {
        n = std::strtoull(text.substr(0, 8).c_str(), nullptr, 16) << 32 | std::strtoull(text.c_str() + 9, nullptr, 16);
        read = true;
    } else if (all(0, text.size(), "0123456789")) {
        errno = 0;
        n = std::strtoull(text.c_str(), nullptr, 10);
        read = errno != ERANGE;
    }
    if (!read) Refuse(label + ": must be \"now\", \"immediately\" or a 64-bit time tag");
    return n;
}

}  // namespace

std::vector<std::uint8_t> BuildMessage(const SendOptions& o) {
    if (o.address.empty() || o.address[0] != '/') Refuse("an OSC address begins with '/', not \"" + o.address + "\"");
    std::size_t needed = 0;
    int depth = 0;
    for (char tag : o.types) {
        if (std::string("ifsbhtdScrmTFNI[]").find(tag) == std::string::npos)
            Refuse(std::string("unknown type '") + tag + "'; the types are i f s b h t d S c r m T F N I and [ ] for arrays");
        depth += tag == '[' ? 1 : tag == ']' ? -1 : 0;
        if (depth < 0) Refuse("a ']' in the types closes no '['");
        if (!TakesNoValue(tag)) ++needed;
    }
    if (depth != 0) Refuse("a '[' in the types is not closed by a ']'");
    if (o.values.size() != needed)
        Refuse("the types \"" + o.types + "\" take " + std::to_string(needed) + " value" + (needed == 1 ? "" : "s") +
               ", not " + std::to_string(o.values.size()));

    std::vector<char> area(maxUdpPayload);
    osc::OutboundPacketStream p(area.data(), area.size());
    std::vector<std::vector<std::uint8_t>> blobs;  // alive until the stream has copied them
    blobs.reserve(o.values.size());
    try {
        if (o.bundle) p << osc::BeginBundleImmediate;
        p << osc::BeginMessage(o.address.c_str());
        std::size_t v = 0;
        for (char tag : o.types) {
            if (TakesNoValue(tag)) {
                switch (tag) {
                    case 'T': p << true; break;
                    case 'F': p << false; break;
                    case 'N': p << osc::OscNil; break;
                    case 'I': p << osc::Infinitum; break;
                    case '[': p << osc::BeginArray; break;
                    default: p << osc::EndArray; break;
                }
                continue;
            }
            const std::string& text = o.values[v];
            const std::string label = ValueLabel(v, tag, text);
            ++v;
            switch (tag) {
                case 'i':
                    p << static_cast<osc::int32>(WholeNumber(text, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max(), label));
                    break;
                case 'h':
                    p << static_cast<osc::int64>(WholeNumber(text, std::numeric_limits<std::int64_t>::min(),
                                                             std::numeric_limits<std::int64_t>::max(), label));
                    break;
                case 'f': p << static_cast<float>(RealNumber(text, true, label)); break;
                case 'd': p << RealNumber(text, false, label); break;
                case 's': p << text.c_str(); break;
                case 'S': p << osc::Symbol(text.c_str()); break;
                case 'c':
                    if (text.size() != 1) Refuse(label + ": must be one character");
                    p << text[0];
                    break;
                case 'b':
                    blobs.push_back(HexBytes(text, label));
                    p << osc::Blob(blobs.back().data(), static_cast<osc::osc_bundle_element_size_t>(blobs.back().size()));
                    break;
                case 't': p << osc::TimeTag(TimeTagValue(text, label)); break;
                case 'r': p << osc::RgbaColor(FourBytes(text, label)); break;
                case 'm': p << osc::MidiMessage(FourBytes(text, label)); break;
            }
        }
        p << osc::EndMessage;
        if (o.bundle) p << osc::EndBundle;
    } catch (const osc::OutOfBufferMemoryException&) {
        Refuse("the message would be larger than the " + std::to_string(maxUdpPayload) + " bytes of a UDP datagram");
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p.Data());
    return std::vector<std::uint8_t>(bytes, bytes + p.Size());
}

SendOptions ParseSendArguments(const std::vector<std::string>& arguments) {
    SendOptions o;
    std::vector<std::string> positional;  // HOST [PORT] ADDRESS TYPES
    bool options = true;
    std::size_t i = 0;
    // The positions before the values: options may stand among them, as after the values.
    auto typesAt = [&] { return !positional.empty() && IsUrl(positional[0]) ? 2u : 3u; };
    for (; i < arguments.size() && positional.size() <= typesAt(); ++i) {
        const std::string& a = arguments[i];
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--bundle") {
            o.bundle = true;
        } else if (options && a.size() > 1 && a[0] == '-' && positional.size() >= typesAt() - 1) {
            // An address begins with '/' and types with a letter: this is a mistyped option.
            Refuse("unknown option " + a + "; send takes --bundle (and -- before types or a text beginning with '-')");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() < typesAt())
        Refuse("HOST PORT ADDRESS (or osc.udp://HOST:PORT/ ADDRESS) are needed; channelhost send --help explains");
    std::size_t next = 0;
    if (IsUrl(positional[0])) {
        const Destination d = ParseDestination(positional[next++]);
        o.host = d.host;
        o.port = d.port;
    } else {
        o.host = positional[next++];
        o.port = ParsePort(positional[next++]);
    }
    o.address = positional[next++];
    if (next < positional.size()) o.types = positional[next];
    std::size_t needed = 0;
    for (char tag : o.types) needed += TakesNoValue(tag) ? 0 : 1;
    // The values are taken as they stand, whatever they look like.
    for (; i < arguments.size() && o.values.size() < needed; ++i) o.values.push_back(arguments[i]);
    for (; i < arguments.size(); ++i) {
        if (arguments[i] == "--bundle")
            o.bundle = true;
        else if (arguments[i] != "--")
            o.values.push_back(arguments[i]);  // one too many: BuildMessage says how many it takes
    }
    return o;
}

int Send(const SendOptions& options) {
    const std::vector<std::uint8_t> datagram = BuildMessage(options);
    UdpSender sender(options.host, options.port);
    sender.Send(datagram.data(), datagram.size());
    return 0;
}

}  // namespace channelhost::tools
