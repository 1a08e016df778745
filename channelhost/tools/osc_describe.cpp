/*
 * Describes one datagram as lines of text or JSON, appended to the caller's string: one for a
 * message, an empty bundle or an error. Datagram starts the walk, Packet hands the bytes to Bundle
 * or Message, and Bundle calls Packet again for its elements. Bad bytes throw Broken, which Packet
 * turns into an error line so that the walk can go on with the next element. The time tags of the
 * open bundles are kept on a stack that Bundle pushes and pops and the output methods read. The
 * functions at the end write time tags and arrival times as text.
 */
#include "channelhost/tools/osc_describe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <vector>

#include "channelhost/address_match.h"
#include "channelhost/text_format.h"
#include "channelhost/tools/packet_io.h"
#include "osc/wire_format.h"

namespace channelhost::tools {

namespace {

// Blobs and the first bytes of a datagram that is not shown as OSC, in lower case.
void AppendHex(std::string& out, const std::uint8_t* data, std::size_t size) {
    // The qualified name reaches the outer namespace's function, which this one hides.
    channelhost::AppendHex(out, data, size, udp::HexLetters::lower);
}

// A float or double; JSON has no NaN or infinity, so there they are the texts "nan", "inf", "-inf".
template <typename Real>
void AppendReal(std::string& out, Real value, LineFormat format) {
    // JSON readers take "-0" for the integer 0: a negative zero keeps its sign as a fraction.
    if (format == LineFormat::json && value == 0 && std::signbit(value)) {
        out.append("-0.0");
        return;
    }
    if (std::isfinite(value)) {
        AppendNumber(out, value);
        return;
    }
    // NaN is tested first because its comparisons with 0 are false and it would come out as
    // "-inf".
    const char* word = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
    if (format == LineFormat::json) out.push_back('"');
    out.append(word);
    if (format == LineFormat::json) out.push_back('"');
}

// Four bytes of a 32-bit word, the most significant first.
void AppendBytes(std::string& out, std::uint32_t word, const char* separator) {
    // 0x00903C64 with "," gives "0,144,60,100"; the last byte gets no separator.
    for (int shift = 24; shift >= 0; shift -= 8) {
        AppendNumber(out, (word >> shift) & 0xFFu);
        if (shift > 0) out.append(separator);
    }
}

// A text written as it is when it is plain (printable ASCII, no blank), else quoted, so that a
// line's words can still be told apart whatever a sender put in an address.
void AppendWord(std::string& out, const char* text, std::size_t length) {
    // An empty text is quoted too, since nothing at all would make the line's next word take its
    // place. A '"' also forces quoting, so a plain word cannot be mistaken for a quoted one.
    bool plain = length > 0;
    for (std::size_t i = 0; i < length && plain; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        plain = c > 0x20 && c < 0x7F && c != '"';
    }
    if (plain)
        out.append(text, length);
    else
        AppendJsonString(out, {text, length});
}

void AppendTimeTag(std::string& out, std::uint64_t tag, std::uint64_t now) {
    out.append(TimeTagText(tag));
    // This tag stands for "at once" and not for a moment, so it has no distance from now.
    if (tag == oscwire::immediateTimeTag) return;
    char distance[48];
    std::snprintf(distance, sizeof distance, " (%+.3f s)", oscwire::TimeTagDistance(tag, now));
    out.append(distance);
}

// Whether the bytes [from, to) of p are all zero, as OSC's padding must be.
bool Zeros(const std::uint8_t* p, std::size_t from, std::size_t to) {
    // An empty range counts as zero, which is the case when a string's terminator is its last byte
    // and no padding follows.
    for (std::size_t i = from; i < to; ++i)
        if (p[i] != 0) return false;
    return true;
}

// What the walk of one datagram writes.
class Describer {
public:
    // Keeps references to `out`, `from` and the time in `options`, and the pointer to the pattern,
    // so all of them must outlive the object.
    Describer(std::string& out, const std::uint8_t* data, std::size_t size, const std::string& from,
              const DescribeOptions& options, std::uint64_t now)
        : out_(out),
          data_(data),
          size_(size),
          from_(from),
          format_(options.format),
          match_(options.match),
          now_(now),
          time_(options.time),
          timeIsNumber_(options.timeIsNumber) {}

    void Datagram() {
        // Where this datagram's lines begin, so that both fallbacks below can take them back
        // without touching what the caller had in the string.
        const std::size_t start = out_.size();
        try {
            Walk();
            // A datagram over the channels' limit is shown only when all of it reads as OSC;
            // anything broken in it is said as before, as one oversized line.
            if (size_ > channelDatagramLimit && errors_ > 0) {
                out_.resize(start);
                bundles_.clear();
                errors_ = 0;
                // The text is put together, with the old firstError_ in it, before Error runs and
                // replaces that. With a pattern set Error writes nothing, so lines already written
                // for matching messages vanish as well.
                Error("oversized: more than the " + std::to_string(channelDatagramLimit) + " bytes a channel reads, and " +
                      firstError_);
            }
        } catch (const std::exception& e) {
            // The walk catches what bad bytes break; anything else (no memory) still leaves the
            // datagram its one line instead of ending the monitor.
            out_.resize(start);
            bundles_.clear();
            // Broken is not a std::exception and does not come here: the outermost Packet, whose
            // `where` is empty, handles both kinds of it.
            Error(std::string("cannot show it: ") + e.what());
        }
    }

private:
    void Walk() {
        if (size_ == 0) {
            Error("not OSC: an empty datagram");
            return;
        }
        const char first = static_cast<char>(data_[0]);
        // Tested before the size, so that data of some other protocol is called "not OSC" rather
        // than badly padded.
        if (first != oscwire::messageStart && first != oscwire::bundleStart) {
            char what[96];
            std::snprintf(what, sizeof what, "not OSC: begins with byte 0x%02x, not '/' or '#'", data_[0]);
            Error(what);
            return;
        }
        // OSC packets are made of 4-byte words, so another size shows damage before anything is
        // read.
        if (size_ % 4 != 0) {
            Error("malformed: cut short or padded wrong, its size is not a multiple of 4");
            return;
        }
        // Set before the walk so that Message can add it to the lines it writes. If the walk meets
        // an error, Datagram drops those lines for a single one.
        if (size_ > channelDatagramLimit)
            datagramWarning_ = "larger than the " + std::to_string(channelDatagramLimit) + " bytes a channel reads (" +
                               std::to_string(size_) + " bytes)";
        Packet(data_, size_, "");
    }

    // What a packet's bytes break; caught where the packet began, so that a broken element of a
    // bundle costs only its own line.
    struct Broken {
        std::string what;
        bool wholeDatagram = false;  // said once for the datagram, not for the element it was found in
    };
    [[noreturn]] static void Refuse(const std::string& what) { throw Broken{"malformed: " + what}; }

    // A packet: the datagram, or a bundle element. `where` names an element ("bundle element 2: ").
    void Packet(const std::uint8_t* p, std::size_t size, const std::string& where) {
        try {
            // The size test guards p[0]. An empty element goes to Message, which refuses it.
            if (size > 0 && p[0] == static_cast<std::uint8_t>(oscwire::bundleStart))
                Bundle(p, size, where);
            else
                Message(p, size);
        } catch (const Broken& b) {
            // A failure of the whole datagram is passed up through the nested packets to the
            // outermost one and said there once. On its way it skips the pops in Bundle, so the
            // stack is cleared here instead.
            if (b.wholeDatagram && !where.empty()) throw;
            if (b.wholeDatagram) bundles_.clear();
            Error(b.wholeDatagram ? b.what : where + b.what);
        }
    }

    void Bundle(const std::uint8_t* p, std::size_t size, const std::string& where) {
        static constexpr char header[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
        // The size is tested first, which keeps both the comparison and the time tag read below
        // inside the packet. Nothing is on the stack yet, so this refusal needs no pop.
        if (size < oscwire::bundleHeaderSize || std::memcmp(p, header, sizeof header) != 0)
            Refuse("not a bundle: it does not begin with \"#bundle\" and a time tag");
        // Bundle and Packet call each other, so this limit bounds the recursion that a sender's
        // bytes can cause. The stack holds the bundles around this one.
        if (static_cast<int>(bundles_.size()) >= maxBundleDepth)
            throw Broken{"bundles nested more than " + std::to_string(maxBundleDepth) + " deep", true};
        // From here on, a throw that Packet will catch inside the datagram has to pop this tag
        // first; otherwise later messages of the outer bundle would be shown inside this one.
        bundles_.push_back(oscwire::ReadBig64(p + oscwire::timeTagOffset));
        std::size_t at = oscwire::bundleHeaderSize;
        if (at == size) EmptyBundle();
        for (int n = 1; at < size; ++n) {
            const std::string element = where + "bundle element " + std::to_string(n) + ": ";
            // `at` is below `size` in the loop, so the subtraction cannot wrap.
            if (size - at < oscwire::elementSizeFieldSize) {
                bundles_.pop_back();
                throw Broken{element + "malformed: its size is cut short"};
            }
            const auto length = static_cast<std::int32_t>(oscwire::ReadBig32(p + at));
            at += oscwire::elementSizeFieldSize;
            // The negative test comes before the conversion to size_t: the bytes FF FF FF FF read
            // as -1. Comparing with what is left, rather than adding to `at`, rules out overflow.
            // After a wrong size the next element cannot be found, so the rest of the bundle is
            // given up.
            if (length < 0 || static_cast<std::size_t>(length) > size - at) {
                bundles_.pop_back();
                throw Broken{element + "malformed: its size says " + std::to_string(length) + " bytes, " +
                             std::to_string(size - at) + " are left"};
            }
            const std::uint8_t* contents = p + at;
            // Moves on before the contents are judged, so that the `continue` statements below
            // land on the next element.
            at += static_cast<std::size_t>(length);
            if (length > 0 && contents[0] != oscwire::messageStart && contents[0] != oscwire::bundleStart) {
                char what[96];
                std::snprintf(what, sizeof what, "not OSC: begins with byte 0x%02x, not '/' or '#'", contents[0]);
                Error(element + what);
                continue;
            }
            // OSC's items are whole words: an element of another size is cut or padded wrong, as
            // a datagram of one is. Its size still says where the next element begins.
            if (length % 4 != 0) {
                Error(element + "malformed: its size, " + std::to_string(length) + " bytes, is not a multiple of 4");
                continue;
            }
            // Packet catches what is broken in the element, so the loop goes on after a bad one.
            // Lines already written for earlier elements stay.
            Packet(contents, static_cast<std::size_t>(length), element);
        }
        bundles_.pop_back();
    }

    // Reads a message with the wire helpers: every length found is checked against the bytes
    // there are before anything behind it is read.
    void Message(const std::uint8_t* p, std::size_t size) {
        if (size == 0) Refuse("an empty element");
        if (p[0] != static_cast<std::uint8_t>(oscwire::messageStart)) Refuse("an address that does not begin with '/'");
        const std::size_t addressLength = oscwire::MeasureString(p, size);
        if (addressLength == oscwire::unterminated) Refuse("the address has no end");
        const char* address = reinterpret_cast<const char*>(p);
        // An OSC string is its text, a NUL and padding to a multiple of 4: "/abc" takes 8 bytes.
        // The minimum keeps the offset inside the packet.
        std::size_t at = std::min(size, oscwire::StringSize(addressLength));
        // Warnings belong to one message; those of the message before would otherwise show up
        // again here.
        warnings_.clear();
        if (!Zeros(p, addressLength + 1, at)) Warn("the padding after the address is not zero");
        // Nothing after the address: a message of the oldest kind, without type tags or arguments.
        std::string types;
        std::string args;
        if (at < size) {
            if (p[at] != static_cast<std::uint8_t>(oscwire::typeTagStart)) Refuse("the type tags do not begin with ','");
            const std::size_t tagLength = oscwire::MeasureString(p + at, size - at);
            if (tagLength == oscwire::unterminated) Refuse("the type tags have no end");
            // The comma is left out: ",if" has length 3 and gives "if". The test above makes the
            // length at least 1, so the subtraction cannot wrap.
            types.assign(reinterpret_cast<const char*>(p + at + 1), tagLength - 1);
            const std::size_t tagsEnd = std::min(size, at + oscwire::StringSize(tagLength));
            if (!Zeros(p, at + tagLength + 1, tagsEnd)) Warn("the padding after the type tags is not zero");
            // The arguments go into a string of their own. If one is refused, the throw leaves
            // before anything is written to out_, and no half line remains.
            at = Arguments(types, p, size, tagsEnd, args);
            if (at < size)
                Warn(std::to_string(size - at) + (size - at == 1 ? " byte" : " bytes") + " after the last argument");
        }
        // The filter comes after the whole message has been read, so a broken message counts as an
        // error even when its address would not match. Datagram needs that count for oversized
        // datagrams.
        if (match_ && !MatchesAddressPattern(*match_, {address, addressLength})) return;
        if (!datagramWarning_.empty()) Warn(datagramWarning_);
        Start();
        if (format_ == LineFormat::json) {
            out_.append(", \"address\": ");
            AppendJsonString(out_, {address, addressLength});
            out_.append(", \"types\": ");
            AppendJsonString(out_, types);
            out_.append(", \"args\": [");
            out_.append(args);
            out_.push_back(']');
            JsonBundles();
            JsonWarning();
            out_.append("}\n");
        } else {
            out_.push_back(' ');
            AppendWord(out_, address, addressLength);
            if (!types.empty()) {
                out_.push_back(' ');
                AppendWord(out_, types.data(), types.size());
            }
            // In text form each argument brings its own leading blank, so none is added here.
            out_.append(args);
            if (!warnings_.empty()) {
                out_.append(" warning: ");
                out_.append(warnings_);
            }
            out_.push_back('\n');
        }
    }

    void Warn(const std::string& what) {
        if (!warnings_.empty()) warnings_.append("; ");
        warnings_.append(what);
    }

    // The arguments of `types`, read from offset `at` of the message's `size` bytes at p; the
    // offset after the last one.
    std::size_t Arguments(const std::string& types, const std::uint8_t* p, std::size_t size, std::size_t at,
                          std::string& out) {
        const bool json = format_ == LineFormat::json;
        auto take = [&](std::size_t n) {
            // `at` stays at or below `size`, so the subtraction cannot wrap, and a huge `n` is
            // refused without being added to anything.
            if (n > size - at) Refuse("the arguments reach past the end of the message");
            const std::uint8_t* here = p + at;
            at += n;
            return here;
        };
        int depth = 0;
        int argument = 0;
        bool afterOpen = false;  // JSON: no ", " just inside a '['
        for (char tag : types) {
            // Handled before the separators, since no comma goes in front of a closing bracket.
            // The types "i[ii]i" with 1 to 4 give "1, [2, 3], 4" in JSON and " 1 [ 2 3 ] 4" in
            // text.
            if (tag == ']') {
                if (--depth < 0) Refuse("a ']' in the type tags closes no '['");
                out.append(json ? "]" : " ]");
                afterOpen = false;
                continue;
            }
            if (json && !afterOpen && !out.empty()) out.append(", ");
            if (!json) out.push_back(' ');
            afterOpen = false;
            // Brackets carry no data and are not counted, so the number in a padding warning is
            // that of the value itself.
            if (tag != '[') ++argument;
            const auto padding = [&](std::size_t from, std::size_t to) {
                if (!Zeros(p, from, to))
                    Warn("the padding after argument " + std::to_string(argument) + " (" + tag + ") is not zero");
            };
            switch (tag) {
                case 'i': AppendNumber(out, static_cast<std::int32_t>(oscwire::ReadBig32(take(4)))); break;
                case 'f': {
                    const std::uint32_t bits = oscwire::ReadBig32(take(4));
                    float f;
                    // Copies the bits instead of converting the number: 0x3F800000 becomes 1.0.
                    std::memcpy(&f, &bits, 4);
                    AppendReal(out, f, format_);
                    break;
                }
                case 's':
                case 'S': {
                    const std::size_t length = oscwire::MeasureString(p + at, size - at);
                    if (length == oscwire::unterminated) Refuse("a string argument has no end");
                    const std::size_t begin = at;
                    // The size is limited to what is left, so `take` does not refuse here. It
                    // moves `at`, which is why the start was saved for the padding check.
                    const char* text = reinterpret_cast<const char*>(take(std::min(size - at, oscwire::StringSize(length))));
                    padding(begin + length + 1, at);
                    // JSON keeps a symbol apart from a string by wrapping it in an object; in text
                    // form both look the same.
                    if (json && tag == 'S') out.append("{\"symbol\": ");
                    AppendJsonString(out, {text, length});
                    if (json && tag == 'S') out.push_back('}');
                    break;
                }
                case 'b': {
                    const auto length = static_cast<std::int32_t>(oscwire::ReadBig32(take(4)));
                    // Tested here although `take` has a check of its own, because a negative
                    // length must not reach the conversion and the message can name the blob's
                    // size.
                    if (length < 0 || static_cast<std::size_t>(length) > size - at)
                        Refuse("a blob of " + std::to_string(length) + " bytes reaches past the end of the message");
                    const std::uint8_t* blob = take(static_cast<std::size_t>(length));
                    const std::size_t end = at;
                    // Rounds the offset in the message, not the blob's length; this works because
                    // arguments start on 4-byte boundaries. A blob of 5 bytes from offset 16 ends
                    // at 21, and its padding runs to 24.
                    at = std::min<std::size_t>(size, oscwire::Padd4(static_cast<std::uint32_t>(at)));
                    padding(end, at);
                    out.append(json ? "{\"blob\": \"" : "<");
                    AppendHex(out, blob, static_cast<std::size_t>(length));
                    out.append(json ? "\"}" : ">");
                    break;
                }
                case 'h': {
                    const auto h = static_cast<std::int64_t>(oscwire::ReadBig64(take(8)));
                    if (json)
                        AppendJsonWholeNumber(out, h);
                    else
                        AppendNumber(out, h);
                    break;
                }
                case 't': {
                    const std::uint64_t time = oscwire::ReadBig64(take(8));
                    // JSON gives the raw 64-bit tag for programs to compute with; text gives the
                    // date and the distance from now.
                    if (json) {
                        out.append("{\"timetag\": ");
                        AppendJsonWholeNumber(out, time);
                        out.push_back('}');
                    } else {
                        AppendTimeTag(out, time, now_);
                    }
                    break;
                }
                case 'd': {
                    const std::uint64_t bits = oscwire::ReadBig64(take(8));
                    double d;
                    std::memcpy(&d, &bits, 8);
                    AppendReal(out, d, format_);
                    break;
                }
                case 'c': {
                    // The character is the lowest byte of its 32-bit word; the three above it are
                    // ignored.
                    const char c = static_cast<char>(oscwire::ReadBig32(take(4)) & 0xFFu);
                    if (json) {
                        out.append("{\"char\": ");
                        AppendJsonString(out, {&c, 1});
                        out.push_back('}');
                    } else {
                        std::string quoted;
                        AppendJsonString(quoted, {&c, 1});
                        out.push_back('\'');
                        // Takes the text between the JSON quotes, so that an escaped character
                        // stays escaped inside single quotes. For 'a' the quoted form has 3
                        // characters and 1 is copied.
                        out.append(quoted, 1, quoted.size() - 2);
                        out.push_back('\'');
                    }
                    break;
                }
                case 'r':
                case 'm': {
                    const std::uint32_t word = oscwire::ReadBig32(take(4));
                    out.append(json ? (tag == 'r' ? "{\"rgba\": [" : "{\"midi\": [") : (tag == 'r' ? "rgba(" : "midi("));
                    AppendBytes(out, word, json ? ", " : ",");
                    out.append(json ? "]}" : ")");
                    break;
                }
                // This tag and the three after it have their value in the tag itself, so no bytes
                // are taken.
                case 'T': out.append("true"); break;
                case 'F': out.append("false"); break;
                case 'N': out.append(json ? "null" : "nil"); break;
                // JSON has no infinity, so this gives the same text as an infinite float does in
                // AppendReal.
                case 'I': out.append(json ? "\"inf\"" : "inf"); break;
                case '[':
                    ++depth;
                    out.push_back('[');
                    // Stays false in text form, where a blank also follows the '['.
                    afterOpen = json;
                    break;
                default: {
                    char what[48];
                    const auto u = static_cast<unsigned char>(tag);
                    if (u > 0x20 && u < 0x7F)
                        std::snprintf(what, sizeof what, "unknown type tag '%c'", tag);
                    else
                        std::snprintf(what, sizeof what, "unknown type tag 0x%02x", u);
                    // The size of an unknown argument is unknown too, so those behind it cannot be
                    // found and the whole message is refused.
                    Refuse(what);
                }
            }
        }
        if (depth > 0) Refuse("a '[' in the type tags is not closed by a ']'");
        return at;
    }

    void EmptyBundle() {
        if (match_) return;  // no address to match
        // The bundle is still on the stack, so its own time tag is shown along with those around
        // it.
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
            JsonStart();
            return;
        }
        TextStart();
        for (std::uint64_t tag : bundles_) {
            out_.append(" #bundle ");
            AppendTimeTag(out_, tag, now_);
        }
    }

    // The arrival time, if lines carry it, and the sender.
    void JsonStart() {
        // Leaves the object open; the callers add their fields and close it with "}\n".
        out_.push_back('{');
        if (!time_.empty()) {
            out_.append("\"time\": ");
            // A number goes in without quotes, so time_ must then be a valid JSON number, as
            // ArrivalText's unix and elapsed forms are.
            if (timeIsNumber_)
                out_.append(time_);
            else
                AppendJsonString(out_, time_);
            out_.append(", ");
        }
        out_.append("\"from\": ");
        AppendJsonString(out_, from_);
    }
    void TextStart() {
        if (!time_.empty()) {
            out_.append(time_);
            out_.push_back(' ');
        }
        out_.append(from_);
    }

    void JsonBundles() {
        if (bundles_.empty()) return;
        out_.append(", \"bundle\": [");
        for (std::size_t i = 0; i < bundles_.size(); ++i) {
            if (i > 0) out_.append(", ");
            AppendJsonWholeNumber(out_, bundles_[i]);
        }
        out_.push_back(']');
    }

    void JsonWarning() {
        if (warnings_.empty()) return;
        out_.append(", \"warning\": ");
        AppendJsonString(out_, warnings_);
    }

    void Error(const std::string& what) {
        // Counted before the filter returns, because Datagram decides by this count even when no
        // error line is written.
        if (errors_++ == 0) firstError_ = what;
        if (match_) return;  // filtered: only the messages the pattern matches are shown
        // The bytes shown are the first of the whole datagram, also when the error lies in an
        // element deep inside it.
        const std::size_t shown = std::min(size_, hexShown);
        std::string hex;
        AppendHex(hex, data_, shown);
        if (format_ == LineFormat::json) {
            JsonStart();
            out_.append(", \"error\": ");
            AppendJsonString(out_, what);
            out_.append(", \"hex\": \"");
            out_.append(hex);
            out_.append("\"}\n");
        } else {
            TextStart();
            out_.append(" error: ");
            out_.append(what);
            out_.append(" (");
            out_.append(std::to_string(size_));
            out_.append(size_ == 1 ? " byte" : " bytes");
            // An empty datagram has no bytes to show, so the line ends at "(0 bytes)" without a
            // colon.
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
    const std::string* match_;
    std::uint64_t now_;
    // Time tags of the bundles being read, outermost first; the size is also the nesting depth
    // that Bundle checks.
    std::vector<std::uint64_t> bundles_;
    std::string warnings_;         // the current message's
    std::string datagramWarning_;  // what every message of the datagram is warned of
    // Errors found so far, those hidden by a pattern included.
    int errors_ = 0;
    std::string firstError_;  // what the first error line said
    const std::string& time_;
    bool timeIsNumber_;
};

}  // namespace

std::string TimeTagText(std::uint64_t tag) {
    if (tag == oscwire::immediateTimeTag) return "immediately";
    const auto seconds1900 = static_cast<std::int64_t>(tag >> 32);
    const std::uint64_t fraction = tag & 0xFFFFFFFFu;
    // The fraction counts 1/2^32 seconds: 0x80000000 gives 500000 microseconds. The product stays
    // below 2^52, and cutting off the rest keeps the result under 1000000, so it cannot overflow
    // its six digits.
    const auto micro = static_cast<long>((fraction * 1000000u) >> 32);
    // Signed arithmetic, since a tag from before 1970 gives a negative Unix time.
    const std::time_t unix = static_cast<std::time_t>(seconds1900 - static_cast<std::int64_t>(oscwire::secondsFrom1900To1970));
    std::tm utc{};
    gmtime_r(&unix, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, micro);
    return text;
}

TimeForm ParseTimeForm(const std::string& word) {
    static const struct {
        const char* word;
        TimeForm form;
    } forms[] = {{"utc", TimeForm::utc},   {"local", TimeForm::local},     {"unix", TimeForm::unix},
                 {"osc", TimeForm::osc},   {"elapsed", TimeForm::elapsed}, {"none", TimeForm::none}};
    // The word must match exactly, upper and lower case included.
    for (const auto& f : forms)
        if (word == f.word) return f.form;
    throw ToolError("--time is " + std::string(timeFormWords) + ", not \"" + word + "\"", 2);
}

std::string ArrivalText(const timespec& t, TimeForm form, const timespec& start, bool& isNumber) {
    // Tells the caller whether the text can stand in JSON unquoted. The osc form is two
    // hexadecimal words and needs quotes.
    isNumber = form == TimeForm::unix || form == TimeForm::elapsed;
    // Cut to microseconds, not rounded, so it cannot reach 1000000 and call for a carry into the
    // seconds.
    const long micro = t.tv_nsec / 1000;
    char text[64] = "";
    switch (form) {
        case TimeForm::utc:
        case TimeForm::local: {
            std::tm parts{};
            if (form == TimeForm::utc)
                gmtime_r(&t.tv_sec, &parts);
            else
                localtime_r(&t.tv_sec, &parts);
            // `n` is where the fraction is added, behind the seconds that strftime wrote.
            const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
            if (form == TimeForm::utc) {
                std::snprintf(text + n, sizeof text - n, ".%06ldZ", micro);
            } else {
                char zone[8];
                std::strftime(zone, sizeof zone, "%z", &parts);  // +0100
                // strftime gives "+0100"; the first three characters and the two from offset 3
                // make "+01:00".
                std::snprintf(text + n, sizeof text - n, ".%06ld%.3s:%.2s", micro, zone, zone + 3);
            }
            break;
        }
        case TimeForm::unix: std::snprintf(text, sizeof text, "%lld.%06ld", static_cast<long long>(t.tv_sec), micro); break;
        case TimeForm::osc: {
            const std::uint64_t tag = oscwire::TimeTagFromUnixNanoseconds(ArrivalNanoseconds(t));
            // The casts keep 32 bits each: first the seconds, then the fraction.
            std::snprintf(text, sizeof text, "%08x.%08x", static_cast<unsigned>(tag >> 32), static_cast<unsigned>(tag));
            break;
        }
        case TimeForm::elapsed: {
            std::int64_t ns = ArrivalNanoseconds(t) - ArrivalNanoseconds(start);
            // An arrival before `start`, as after the clock was set back, shows as 0 instead of a
            // negative time.
            if (ns < 0) ns = 0;
            // 1234567890 ns gives "1.234567": whole seconds, then the remainder cut to
            // microseconds.
            std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(ns / 1000000000),
                          static_cast<long long>(ns % 1000000000 / 1000));
            break;
        }
        // Returns the empty text, which the describer's line starts take as "no time on the line".
        case TimeForm::none: break;
    }
    return text;
}

// Builds a new Describer for each call, so no warnings, errors or open bundles carry over from one
// datagram to the next. `now` is an OSC time tag, the moment that distances are measured from.
void DescribeDatagram(std::string& out, const std::uint8_t* data, std::size_t size, const std::string& from,
                      const DescribeOptions& options, std::uint64_t now) {
    Describer(out, data, size, from, options, now).Datagram();
}

}  // namespace channelhost::tools
