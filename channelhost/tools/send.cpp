// channelhost send HOST PORT ADDRESS [TYPES VALUES...] [ADDRESS ...] [--bundle] [--timetag T]
// [--file FILE]: OSC messages as oscsend sends them, in every OSC 1.0 and 1.1 type, one or
// several in a bundle, or a monitor's lines sent again with their timing.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>

#include "channelhost/stop_signals.h"
#include "channelhost/tools/message_lines.h"
#include "channelhost/tools/progress.h"
#include "channelhost/tools/tools.h"
#include "osc/wire_format.h"

namespace channelhost::tools {

namespace {

// The tags that take no value.
bool TakesNoValue(char tag) {
    // An array's brackets shape the type string without a word of their own. ParseSendArguments
    // and AppendMessageWords both count values through this test, so the words taken for a message
    // and the words its types need are reckoned alike.
    return tag == 'T' || tag == 'F' || tag == 'N' || tag == 'I' || tag == '[' || tag == ']';
}

// Exit code 2 marks a command line that cannot be used; a failed connection or write carries 1.
// Being [[noreturn]], it lets the callers go on below a check as if the input were good.
[[noreturn]] void Refuse(const std::string& what) { throw ToolError(what, 2); }

// Counts from 1 for the reader while the code counts from 0: index 0, tag 'i' and text "12x" give:
// value 1 (i) "12x".
std::string ValueLabel(std::size_t index, char tag, const std::string& text) {
    return "value " + std::to_string(index + 1) + " (" + tag + ") \"" + text + "\"";
}

// Decimal, as oscsend reads it: "010" is ten, "0x10" is no number. An optional sign, digits,
// nothing else (no blanks, which strtoll would skip).
std::int64_t WholeNumber(const std::string& text, std::int64_t low, std::int64_t high, const std::string& label) {
    // The index of the first digit: 1 past a sign, otherwise 0. A lone "-" has size 1, which is
    // not more than 1, so it is refused as having no digits.
    const std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // refuse a good number. The range test alone is not enough for 'h': 9223372036854775808 is
    // clamped to 9223372036854775807, which lies within the limits, and ERANGE is what gives it
    // away.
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
    // The cast to unsigned char comes first because tolower is undefined for a negative char,
    // which a byte above 127 can be.
    for (char c : text) word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.erase(0, 1);
    return word == "inf" || word == "infinity";
}

// A number strtod reads whole (decimal, exponent, hex, "inf", "nan"). One too large for the
// type is refused rather than sent as an infinity the sender never wrote.
double RealNumber(const std::string& text, bool single, const std::string& label) {
    char* end = nullptr;
    // Empty text must be caught here: strtod would stop at its terminating zero and the end test
    // would take it for a whole number, 0. Leading blanks are refused because strtod skips them.
    // When blank is true, end stays null, so the next test must look at blank before it reads
    // *end.
    const bool blank = text.empty() || std::isspace(static_cast<unsigned char>(text[0]));
    const double d = blank ? 0.0 : std::strtod(text.c_str(), &end);
    if (blank || *end != '\0') Refuse(label + ": must be a number");
    // Tested in the type that will be sent: 1e39 is finite as a double but infinite as a float, so
    // it is refused for 'f' and taken for 'd'. An infinity that was spelled out passes either way.
    const bool infinite = single ? std::isinf(static_cast<float>(d)) : std::isinf(d);
    if (infinite && !SpellsInfinity(text))
        Refuse(label + ": is beyond the largest " + (single ? "float (3.4e38)" : "double (1.8e308)") +
               "; write inf for an infinity");
    return d;
}

// "0a1b" gives the two bytes 0x0a and 0x1b, and empty text gives an empty blob. Length and digits
// are checked before the loop, so stoul gets two hex digits each time and has nothing to throw
// about.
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
std::uint32_t FourBytes(const std::string& text, const std::string& label) {
    // The length is settled before the bytes are read: HexBytes alone would accept any even
    // length, and b[0] to b[3] need exactly four bytes.
    if (text.size() != 8) Refuse(label + ": must be 8 hex digits, two per byte");
    std::vector<std::uint8_t> b = HexBytes(text, label);
    // "00903c7f" becomes 0x00903c7f. Each byte is widened before its shift because a uint8_t would
    // be promoted to a signed int, where 0xff << 24 does not fit.
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

}  // namespace

// No sign and no blanks: strtoull would read " -1" as 2^64 - 1.
std::uint64_t TimeTagValue(const std::string& text, const std::string& label) {
    // Takes the two words, then three spellings told apart by shape: 0x and hex digits, eight hex
    // digits either side of a dot, or plain decimal. Text that fits none of them leaves read false
    // and is refused at the end.
    if (text == "now") return oscwire::CurrentTimeTag();
    if (text == "immediately") return oscwire::immediateTimeTag;
    // True when from..to is not empty and holds nothing but the given digits. The first foreign
    // character may lie at or past `to`, and npos, meaning none was found, is larger than any
    // `to`.
    const auto all = [&](std::size_t from, std::size_t to, const char* digits) {
        return to > from && text.find_first_not_of(digits, from) >= to;
    };
    static const char* hex = "0123456789abcdefABCDEF";
    std::uint64_t n = 0;
    bool read = false;
    // Up to 18 characters is 0x and at most 16 hex digits, which is 64 bits, so this form cannot
    // overflow and needs no errno check.
    if (text.size() > 2 && text.size() <= 18 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        all(2, text.size(), hex)) {
        n = std::strtoull(text.c_str() + 2, nullptr, 16);
        read = true;
    } else if (text.size() == 17 && text[8] == '.' && all(0, 8, hex) && all(9, 17, hex)) {
        // The part before the dot is the upper 32 bits (seconds), the part after it the lower 32
        // (fraction of a second): "00000001.80000000" is 0x0000000180000000, one and a half
        // seconds.
        n = std::strtoull(text.substr(0, 8).c_str(), nullptr, 16) << 32 | std::strtoull(text.c_str() + 9, nullptr, 16);
        read = true;
    } else if (all(0, text.size(), "0123456789")) {
        // Decimal is the one form that can be too long: 18446744073709551615 is the largest taken,
        // and one more sets ERANGE.
        errno = 0;
        n = std::strtoull(text.c_str(), nullptr, 10);
        read = errno != ERANGE;
    }
    if (!read) Refuse(label + ": must be \"now\", \"immediately\" or a 64-bit time tag");
    return n;
}

// Checks the address, the types and the number of values before anything is written, then goes
// through the types again and writes. A value that cannot be read is found in the second pass,
// when the message is already begun, so a caller must drop the writer after a throw, as
// BuildMessage does with its local one.
void AppendMessageWords(OscWriter& p, const MessageWords& o) {
    if (o.address.empty() || o.address[0] != '/') Refuse("an OSC address begins with '/', not \"" + o.address + "\"");
    std::size_t needed = 0;
    int depth = 0;
    for (char tag : o.types) {
        if (std::string("ifsbhtdScrmTFNI[]").find(tag) == std::string::npos)
            Refuse(std::string("unknown type '") + tag + "'; the types are i f s b h t d S c r m T F N I and [ ] for arrays");
        // The depth is tested after each tag, not just at the end: "][" adds up to 0 but is
        // refused at its first character, where the depth is -1.
        depth += tag == '[' ? 1 : tag == ']' ? -1 : 0;
        if (depth < 0) Refuse("a ']' in the types closes no '['");
        if (!TakesNoValue(tag)) ++needed;
    }
    if (depth != 0) Refuse("a '[' in the types is not closed by a ']'");
    if (o.values.size() != needed)
        Refuse("the types \"" + o.types + "\" take " + std::to_string(needed) + " value" + (needed == 1 ? "" : "s") +
               ", not " + std::to_string(o.values.size()));

    {
        p.BeginMessage(o.address);
        // v counts values, not tags, and moves on past tags that take one: with types "iTs" and
        // values 5 and x, 'i' takes value 0, 'T' none and 's' value 1. The count checked above
        // keeps it within o.values.
        std::size_t v = 0;
        for (char tag : o.types) {
            if (TakesNoValue(tag)) {
                p.Tag(tag);
                continue;
            }
            const std::string& text = o.values[v];
            const std::string label = ValueLabel(v, tag, text);
            ++v;
            switch (tag) {
                case 'i':
                    // The limits handed to WholeNumber are those of the 32-bit type, so the cast
                    // loses nothing.
                    p.Int32(static_cast<std::int32_t>(WholeNumber(text, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max(), label)));
                    break;
                case 'h':
                    p.Int64(WholeNumber(text, std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max(), label));
                    break;
                case 'f': p.Float(static_cast<float>(RealNumber(text, true, label))); break;
                case 'd': p.Double(RealNumber(text, false, label)); break;
                case 's':
                case 'S': p.String(tag, text); break;
                case 'c':
                    // One character means one byte here, so a letter that UTF-8 spells in two
                    // bytes is refused.
                    if (text.size() != 1) Refuse(label + ": must be one character");
                    p.Char(text[0]);
                    break;
                case 'b': {
                    const std::vector<std::uint8_t> blob = HexBytes(text, label);
                    p.Blob(blob.data(), blob.size());
                    break;
                }
                // Takes the same spellings as --timetag, "now" and "immediately" included.
                case 't': p.TimeTag(TimeTagValue(text, label)); break;
                case 'r':
                case 'm': p.Word(tag, FourBytes(text, label)); break;
            }
        }
        p.EndMessage();
    }
}

std::vector<std::uint8_t> BuildMessage(const SendOptions& o) {
    if (o.messages.empty()) Refuse("an OSC address is needed, such as /1/fader1");
    OscWriter p(maxUdpPayload);
    // A time tag has its place in a bundle's head, and a datagram holds several messages by way of
    // a bundle, so either one makes a bundle without --bundle being given.
    const bool bundle = o.bundle || !o.timeTag.empty() || o.messages.size() > 1;
    try {
        if (bundle)
            p.BeginBundle(o.timeTag.empty() ? oscwire::immediateTimeTag : TimeTagValue(o.timeTag, "--timetag"));
        for (std::size_t i = 0; i < o.messages.size(); ++i) {
            try {
                AppendMessageWords(p, o.messages[i]);
            } catch (const ToolError& e) {
                // Which message a problem is in, when there are several.
                if (o.messages.size() == 1) throw;
                // The same exit code goes on with the text, and the number counts from 1, so the
                // second message's problem begins with "message 2" and its address.
                throw ToolError("message " + std::to_string(i + 1) + " (" + o.messages[i].address + "): " + e.what(), e.exitCode);
            }
        }
        if (bundle) p.EndBundle();
    } catch (const OscWriter::TooLarge&) {
        Refuse(std::string(bundle ? "the bundle" : "the message") + " would be larger than the " +
               std::to_string(maxUdpPayload) + " bytes of a UDP datagram");
    }
    return p.Bytes();
}

namespace {

// The destination's words: HOST PORT, one URL, "-" (stdout) or file://PATH.
bool DestinationComplete(const std::vector<std::string>& words) {
    // ParseSendArguments asks this before each word, which is how it knows whether a word still
    // belongs to the destination: after "-" or a URL one word is enough, while a host waits for
    // its port.
    if (words.empty()) return false;
    const std::string& first = words[0];
    return first == "-" || IsUrl(first) || words.size() >= 2;
}

}  // namespace

// Walks the words once with i: first the destination, then message after message, each an address,
// an optional word of types and as many values as those types take. Options may stand between
// these parts but not among the values. Number of values, spelling and time tags are left to
// BuildMessage; what is checked here is which words and options go together.
SendOptions ParseSendArguments(const std::vector<std::string>& arguments) {
    SendOptions o;
    bool options = true;
    std::size_t i = 0;
    // An option word at i, taken with its value; false for a word that is none.
    const auto option = [&](const std::string& a) {
        if (!options) return false;
        if (a == "--") {
            options = false;
            return true;
        }
        // An assignment on purpose: it sets the flag and its value, true, tells the caller that
        // the word was an option.
        if (a == "--bundle") return o.bundle = true;
        if (a == "-h" || a == "--help") return o.help = true;
        // A null target marks --speed, the option that is read as a number rather than stored as
        // text.
        for (const auto& [name, target] : {std::pair<const char*, std::string*>{"--timetag", &o.timeTag},
                                           {"--file", &o.file}, {"--speed", nullptr}}) {
            if (a != name) continue;
            if (i + 1 >= arguments.size()) Refuse(std::string(name) + " takes a value");
            // Moves i onto the value and no further; each caller then steps past the last word
            // taken, so an option with a value and one without are handled alike.
            const std::string& value = arguments[++i];
            if (target) {
                *target = value;
            } else {
                char* end = nullptr;
                o.speed = std::strtod(value.c_str(), &end);
                // Written as !(speed >= 0) so that "nan" is refused too: every comparison with it
                // is false, and speed < 0 would let it through.
                if (value.empty() || *end != '\0' || !(o.speed >= 0) || std::isinf(o.speed))
                    Refuse("--speed is a number, 0 (no pauses) or more, not " + value);
            }
            return true;
        }
        // An address begins with '/' and types with a letter: this is a mistyped option.
        if (a.size() > 1 && a[0] == '-')
            Refuse("unknown option " + a +
                   "; send takes --bundle, --timetag, --file, --speed (and -- before types or a text beginning with '-')");
        return false;
    };
    std::vector<std::string> destination;
    for (; i < arguments.size() && !DestinationComplete(destination); ++i)
        if (!option(arguments[i])) destination.push_back(arguments[i]);
    // Ahead of the check below, so that --help alone is not refused for want of a destination.
    if (o.help) return o;
    if (!DestinationComplete(destination))
        Refuse("HOST PORT ADDRESS (or osc.udp://HOST:PORT/ ADDRESS) are needed; channelhost send --help explains");
    if (destination[0] == "-" || destination[0].compare(0, 7, "file://") == 0) {
        o.output = destination[0] == "-" ? "-" : destination[0].substr(7);
        if (o.output.empty()) Refuse("a file:// destination names a file, such as file:///tmp/message.osc");
    } else if (IsUrl(destination[0])) {
        o.to = ParseDestination(destination[0]);
    } else {
        o.to.host = destination[0];
        o.to.port = ParsePort(destination[1]);
    }
    while (i < arguments.size()) {
        if (option(arguments[i])) {
            ++i;
            continue;
        }
        const std::string& a = arguments[i++];
        // Each message takes exactly its own values, so a word here that is no address is one too
        // many: in "/a i 1 2" the 2 is reported as more than "i" takes. Before the first message
        // it can only be a mistaken address.
        if (a.empty() || a[0] != oscwire::messageStart) {
            if (o.messages.empty()) Refuse("an OSC address begins with '/', not \"" + a + "\"");
            const MessageWords& last = o.messages.back();
            Refuse("\"" + a + "\" is one value more than the types \"" + last.types + "\" of " + last.address +
                   " take, and no address (which begins with '/')");
        }
        MessageWords m;
        m.address = a;
        while (i < arguments.size() && option(arguments[i])) ++i;
        // The types may be left out, and a following '/' shows that they are: "/a /b" is two
        // messages without arguments.
        if (i < arguments.size() && (arguments[i].empty() || arguments[i][0] != oscwire::messageStart))
            m.types = arguments[i++];
        std::size_t needed = 0;
        // This count decides where the message ends. In "/a s /b" the 's' takes "/b" as its text
        // instead of opening a second message, and "-5" after 'i' is not taken for an option.
        // Running out of words ends the loop early, and AppendMessageWords then refuses the short
        // count.
        for (char tag : m.types) needed += TakesNoValue(tag) ? 0 : 1;
        // The values are taken as they stand, whatever they look like.
        for (; i < arguments.size() && m.values.size() < needed; ++i) m.values.push_back(arguments[i]);
        o.messages.push_back(std::move(m));
    }
    if (!o.file.empty() && !o.messages.empty())
        Refuse("--file sends the messages of a file; give no address beside it");
    if (o.file.empty() && o.messages.empty()) Refuse("an OSC address is needed after the destination, such as /1/fader1");
    if (!o.file.empty() && (o.bundle || !o.timeTag.empty()))
        Refuse("--bundle and --timetag are for messages given on the command line; a file's lines keep their own bundles");
    return o;
}

namespace {

// Where the datagrams go: a socket, stdout or a file.
class Output {
public:
    // Sets either sender_ or file_, and Write goes by which. An empty output means the network.
    // Opening with "wb" empties a file that exists, so an Output should be made once there is
    // something to write.
    explicit Output(const SendOptions& o) {
        if (o.output.empty()) {
            sender_ = Connect(o.to);
            name_ = sender_->Describe();
        } else if (o.output == "-") {
            // owned_ stays false for stdout, so neither Close nor the destructor closes a stream
            // that belongs to the whole process.
            file_ = stdout;
            name_ = "stdout";
        } else {
            file_ = std::fopen(o.output.c_str(), "wb");
            name_ = o.output;
            if (!file_) throw ToolError("cannot write " + o.output + ": " + std::strerror(errno), 1);
            owned_ = true;
        }
    }
    ~Output() {
        // The way out after an exception: the file is closed but a failure goes unreported, since
        // a destructor must not throw. The normal way is Close.
        if (owned_) std::fclose(file_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    void Write(const std::vector<std::uint8_t>& datagram) {
        if (sender_) {
            sender_->SendOne(datagram.data(), datagram.size());
            return;
        }
        // As oscsend writes one: the datagram's bytes as they are.
        if (std::fwrite(datagram.data(), 1, datagram.size(), file_) != datagram.size() || std::fflush(file_) != 0)
            throw ToolError("cannot write to " + name_ + ": " + std::strerror(errno), 1);
    }
    // Closing can be the moment a write error shows, so it is done here, where it can still throw.
    // owned_ is cleared on both paths because fclose ends the stream even when it fails, and the
    // destructor would close it a second time.
    void Close() {
        if (owned_ && std::fclose(file_) != 0) {
            owned_ = false;
            throw ToolError("cannot write to " + name_ + ": " + std::strerror(errno), 1);
        }
        owned_ = false;
    }
    const std::string& Name() const { return name_; }

private:
    std::unique_ptr<PacketSender> sender_;
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::string name_;
};


// A file of monitor lines, each datagram sent at its line's time after the first's.
int SendFile(const SendOptions& o) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (o.file != "-") {
        file.open(o.file, std::ios::binary);
        if (!file) throw ToolError("cannot read " + o.file + ": " + std::strerror(errno), 2);
        in = &file;
    }
    const StopSignals stop;
    Output out(o);
    MessageLineReader reader(*in);
    LineDatagram d;
    std::size_t sent = 0;
    bool haveFirst = false;
    std::int64_t firstTime = 0;
    const auto start = std::chrono::steady_clock::now();
    // A stop request ends the loop and not the program: the output is still closed and the count
    // of what went out still printed.
    while (!stop.Requested() && reader.Next(d)) {
        // The first line with a time sets the zero point. Lines without one are neither waited for
        // nor used as the zero point; they go out right behind the line before.
        if (d.timed && !haveFirst) {
            haveFirst = true;
            firstTime = d.nanoseconds;
        }
        if (d.timed && o.speed > 0) {
            const double after = static_cast<double>(d.nanoseconds - firstTime) / o.speed;
            if (after > 0 && !SleepUntilStop(start + std::chrono::nanoseconds(static_cast<std::int64_t>(after)), StopSignals::Flag()))
                break;
        }
        out.Write(d.bytes);
        ++sent;
    }
    // Closed before the summary, so that a write that fails at the last moment throws instead of
    // being counted as sent.
    out.Close();
    // bad() tells a read that failed from the ordinary end of the input.
    if (in->bad()) throw ToolError("cannot read " + o.file + ": " + std::strerror(errno), 1);
    // The summary goes to stderr because stdout may be carrying the datagrams themselves.
    std::fprintf(stderr, "channelhost send: %s sent to %s from %s\n", Plural(sent, "datagram", "datagrams").c_str(),
                 out.Name().c_str(), o.file == "-" ? "stdin" : o.file.c_str());
    if (reader.LeftOut() > 0)
        std::fprintf(stderr, "channelhost send: %s left out (%s)\n", Plural(reader.LeftOut(), "line", "lines").c_str(),
                     reader.FirstProblem().c_str());
    return 0;
}

}  // namespace

int Send(const SendOptions& options) {
    if (!options.file.empty()) return SendFile(options);
    // Built before the Output exists: a message that is refused opens no connection and does not
    // empty the destination file.
    const std::vector<std::uint8_t> datagram = BuildMessage(options);
    Output out(options);
    out.Write(datagram);
    out.Close();
    return 0;
}

}  // namespace channelhost::tools
