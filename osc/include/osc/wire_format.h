#pragma once
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The OSC 1.0 wire format as this toolkit reads and writes it: byte order, 4-byte alignment,
// string measurement, time tags, the argument types each channel handles and the size limits.
// Everything here is small and inline, because the decoders call it once per argument.
namespace oscwire {

// ---- Packet kinds and type tags ----

inline constexpr char messageStart = '/';  // first byte of a message
inline constexpr char bundleStart = '#';   // first byte of a bundle
inline constexpr char typeTagStart = ',';  // first character of a type tag string
inline constexpr char tagInt32 = 'i';
inline constexpr char tagFloat32 = 'f';
inline constexpr char tagString = 's';

// ---- Size limits ----

// A message or packet taken from a Buffer by the decoders, and a datagram read by the OSC reader.
inline constexpr std::size_t maxPacketSize = 1518;
// Anything shorter than this cannot be a message; the decoders refuse it as underflow.
inline constexpr std::size_t minPacketSize = 6;
// "#bundle" string and 8-byte time tag.
inline constexpr std::size_t bundleHeaderSize = 16;
inline constexpr std::size_t timeTagOffset = 8;
// The size field in front of every bundle element.
inline constexpr std::size_t elementSizeFieldSize = 4;
// The largest bundle element the bundle decoder hands on.
inline constexpr std::size_t maxElementSize = 800;
// The whole message the encoder builds.
inline constexpr std::size_t maxMessageSize = 1536;

// ---- Alignment and byte order ----

// The smallest multiple of 4 that is not below n: 0 gives 0, 1 to 4 give 4, 5 gives 8.
// Defined for n up to 0xFFFFFFFC; the toolkit's offsets never come near that.
constexpr std::uint32_t Padd4(std::uint32_t n) { return (n + 3u) & ~std::uint32_t{3}; }

// Reverses the four bytes at p in place, turning a big-endian number into host order and back
// (the machines the toolkit runs on are little-endian).
inline void Swap4(void* p) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    word = __builtin_bswap32(word);
    std::memcpy(p, &word, 4);
}

// The big-endian 32-bit number at p, in host order.
inline std::uint32_t ReadBig32(const void* p) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return __builtin_bswap32(word);
}

// The big-endian 64-bit number at p, in host order.
inline std::uint64_t ReadBig64(const void* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return __builtin_bswap64(word);
}

// ---- OSC strings ----

// Returned by MeasureString for a string whose terminating zero is not inside the range.
inline constexpr std::size_t unterminated = ~std::size_t{0};

// The length of the OSC string at p, counting only what lies in the `available` bytes from p:
// the number of characters before its zero byte, or `unterminated` when no zero byte is there.
// Nothing outside the range is read.
inline std::size_t MeasureString(const void* p, std::size_t available) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes at a time: OSC strings are short, and a call of memchr costs more than
    // scanning one of them. The lowest flagged byte of a word is its first zero byte.
    const auto* bytes = static_cast<const unsigned char*>(p);
    std::size_t i = 0;
    for (; i + 8 <= available; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        const std::uint64_t zero = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
        if (zero) return i + static_cast<std::size_t>(__builtin_ctzll(zero) >> 3);
    }
    for (; i < available; ++i)
        if (bytes[i] == 0) return i;
    return unterminated;
#else
    const void* zero = std::memchr(p, 0, available);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - static_cast<const char*>(p))
                : unterminated;
#endif
}

// Copies `count` bytes, N <= count <= 2N, as two overlapping moves of N bytes: the first N and
// the last N. Both are read before either is written, so the two may share bytes.
template <std::size_t N>
inline void CopyEnds(unsigned char* d, const unsigned char* s, std::size_t count) {
    unsigned char head[N];
    unsigned char tail[N];
    std::memcpy(head, s, N);
    std::memcpy(tail, s + count - N, N);
    std::memcpy(d, head, N);
    std::memcpy(d + count - N, tail, N);
}

// Copies `count` bytes, inline for the short texts and messages the channels mostly handle:
// two overlapping fixed-size moves cover every count from 4 to 64, and 32-byte moves the
// packets up to 512 bytes. A call of memcpy costs more than such a message takes to copy, and
// the compiler's own inline copy of a bounded count (a rep movs) more than the call.
// The shortest counts are tested first, as they are the most frequent.
inline void CopyShort(void* dest, const void* src, std::size_t count) {
    auto* d = static_cast<unsigned char*>(dest);
    const auto* s = static_cast<const unsigned char*>(src);
    if (count <= 16) {
        if (count >= 8) {
            CopyEnds<8>(d, s, count);
        } else if (count >= 4) {
            CopyEnds<4>(d, s, count);
        } else if (count > 0) {
            d[0] = s[0];
            if (count > 1) d[1] = s[1];
            if (count > 2) d[2] = s[2];
        }
    } else if (count <= 32) {
        CopyEnds<16>(d, s, count);
    } else if (count <= 64) {
        CopyEnds<32>(d, s, count);
    } else if (count <= 512) {
        unsigned char chunk[32];
        for (std::size_t i = 0; i + 32 < count; i += 32) {
            std::memcpy(chunk, s + i, 32);
            std::memcpy(d + i, chunk, 32);
        }
        // The last 32 bytes, overlapping what the loop already moved.
        std::memcpy(chunk, s + count - 32, 32);
        std::memcpy(d + count - 32, chunk, 32);
    } else {
        std::memcpy(d, s, count);
    }
}

// Whether the `count` bytes at a and at b are the same, inline for short counts as CopyShort.
inline bool SameShort(const void* a, const void* b, std::size_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    if (count < 4) {
        for (std::size_t i = 0; i < count; ++i)
            if (x[i] != y[i]) return false;
        return true;
    }
    if (count < 8) {
        std::uint32_t x0, x1, y0, y1;
        std::memcpy(&x0, x, 4);
        std::memcpy(&x1, x + count - 4, 4);
        std::memcpy(&y0, y, 4);
        std::memcpy(&y1, y + count - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    if (count <= 16) {
        std::uint64_t x0, x1, y0, y1;
        std::memcpy(&x0, x, 8);
        std::memcpy(&x1, x + count - 8, 8);
        std::memcpy(&y0, y, 8);
        std::memcpy(&y1, y + count - 8, 8);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    if (count <= 32) return SameShort(x, y, 16) && SameShort(x + count - 16, y + count - 16, 16);
    return std::memcmp(x, y, count) == 0;
}

// The bytes an OSC string of `length` characters occupies: its characters, one to four zero bytes.
constexpr std::size_t StringSize(std::size_t length) { return (length + 4u) & ~std::size_t{3}; }

// Copies a string of known `length` (its zero byte at p[length]) into a fixed field of
// `size` bytes. A string that does not fit is refused and leaves the field empty. True when
// the whole string was copied.
inline bool CopyMeasured(char* dest, std::size_t size, const void* p, std::size_t length) {
    if (length >= size) {
        dest[0] = '\0';
        return false;
    }
    CopyShort(dest, p, length);
    dest[length] = '\0';
    return true;
}

template <std::size_t N>
inline bool CopyMeasured(char (&dest)[N], const void* p, std::size_t length) {
    return CopyMeasured(dest, N, p, length);
}

// CopyMeasured that leaves the field unwritten when it already holds exactly that string, as a
// field of the last message mostly does. A field not written again is read from settled
// memory: a Text child comparing it right afterwards does not wait for the stores of a copy.
template <std::size_t N>
inline bool KeepMeasured(char (&dest)[N], const void* p, std::size_t length) {
    if (length < N && dest[length] == '\0' && SameShort(dest, p, length)) return true;
    return CopyMeasured(dest, N, p, length);
}

// ---- Areas a packet is copied into ----

// The decoders copy a packet into a fixed area whose bytes behind the packet must read as zero.
// Zeroing the whole area at every copy would cost more than the decoding itself, so the area
// keeps a mark of how far non-zero bytes may reach, and a copy zeroes only what the previous
// content left behind the new one: the area reads exactly as if it had been cleared first.
template <std::size_t N>
struct ZeroTailArea {
    unsigned char bytes[N] = {};
    std::size_t used = 0;  // bytes at and behind this offset are zero

    static constexpr std::size_t size = N;

    // The area filled with the first `count` bytes of `data` and zeros behind them; a count
    // above N fills the area and no more.
    void Fill(const void* data, std::size_t count) {
        if (count > N) count = N;
        CopyShort(bytes, data, count);
        if (used > count) std::memset(bytes + count, 0, used - count);
        used = count;
    }

    // The area all zero.
    void Clear() {
        if (used) std::memset(bytes, 0, used);
        used = 0;
    }
};

// ---- Time tags ----

// A time tag is a 64-bit fixed-point time: seconds since 1 January 1900 in the upper 32 bits,
// the fraction of a second in the lower 32.
inline constexpr std::uint64_t immediateTimeTag = 1;  // "now", whatever the clock says
inline constexpr std::uint64_t secondsFrom1900To1970 = 2208988800u;

// The time tag of a moment given in nanoseconds since 1 January 1970.
constexpr std::uint64_t TimeTagFromUnixNanoseconds(std::int64_t nanoseconds) {
    std::int64_t seconds = nanoseconds / 1000000000;
    std::int64_t rest = nanoseconds % 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --seconds;
    }
    std::uint64_t whole = static_cast<std::uint64_t>(seconds) + secondsFrom1900To1970;
    std::uint64_t fraction = (static_cast<std::uint64_t>(rest) << 32) / 1000000000u;
    return (whole << 32) + fraction;
}

// The time tag of this moment by the system clock.
inline std::uint64_t SystemTimeTag() {
    auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    return TimeTagFromUnixNanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count());
}

// The time tag of this moment as the channels read it. Defined apart from this header: a
// plug-in links the system clock (osc_clock, current_time_tag.cpp), the tests a clock they
// can fix (tests/support/fixed_clock.h).
std::uint64_t CurrentTimeTag();

// How many seconds `tag` lies after `now` (negative: before it), both read as times since 1900.
// Seconds and fractions are subtracted apart, each exact in 64 bits: the difference of the
// whole tags would wrap for times more than 2^31 seconds (some 68 years) apart, and the all-zero
// tag, say, would then seem to lie ahead.
inline double TimeTagDistance(std::uint64_t tag, std::uint64_t now) {
    const std::int64_t seconds = static_cast<std::int64_t>(tag >> 32) - static_cast<std::int64_t>(now >> 32);
    const std::int64_t fraction =
        static_cast<std::int64_t>(tag & 0xFFFFFFFFu) - static_cast<std::int64_t>(now & 0xFFFFFFFFu);
    return static_cast<double>(seconds) + static_cast<double>(fraction) / 4294967296.0;
}

// ---- Arguments ----

// The int32 written for a value: truncated toward zero, held at the int32 range when it lies
// outside, 0 for a value that is not a number.
inline std::int32_t Int32Argument(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace oscwire
