// The compiled parts of the C++ library that the field build's code uses. libc++ serves the
// build with its headers only (Debian packages no Windows build of its library), so what its
// library would define is defined here, over msvcr80.dll and the system.
#include <windows.h>

#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

_LIBCPP_BEGIN_NAMESPACE_STD

// std::string's members, instantiated once here as libc++'s library does, since its headers
// declare them instantiated elsewhere.
template class basic_string<char>;
template string operator+ <char, char_traits<char>, allocator<char>>(const char*, const string&);

void __libcpp_verbose_abort(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
    std::abort();
}

namespace {

template <typename Number>
string DecimalText(const char* format, Number number) {
    char text[64];
    int length = std::snprintf(text, sizeof text, format, number);
    return string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

}  // namespace

string to_string(int value) { return DecimalText("%d", value); }
string to_string(long value) { return DecimalText("%ld", value); }
string to_string(long long value) { return DecimalText("%lld", value); }
string to_string(unsigned value) { return DecimalText("%u", value); }
string to_string(unsigned long value) { return DecimalText("%lu", value); }
string to_string(unsigned long long value) { return DecimalText("%llu", value); }
string to_string(float value) { return DecimalText("%f", static_cast<double>(value)); }
string to_string(double value) { return DecimalText("%f", value); }
string to_string(long double value) { return DecimalText("%f", static_cast<double>(value)); }

namespace {

// The shortest decimal that reads back as `value`, as to_chars without a format gives it: the
// fewest significant digits that round-trip (each candidate correctly rounded by printf's %e),
// written in fixed or scientific notation, whichever is shorter, fixed on a tie.
template <typename Real>
to_chars_result ShortestText(char* first, char* last, Real value, int maxDigits) {
    char text[64];
    int length = 0;
    if (value != value) {
        length = std::snprintf(text, sizeof text, "%snan", std::signbit(value) ? "-" : "");
    } else if (value == Real(1) / Real(0) || value == -Real(1) / Real(0)) {
        length = std::snprintf(text, sizeof text, "%sinf", value < 0 ? "-" : "");
    } else if (value == 0) {
        length = std::snprintf(text, sizeof text, "%s0", std::signbit(value) ? "-" : "");
    } else {
        char scientific[40];
        for (int precision = 0; precision < maxDigits; ++precision) {
            std::snprintf(scientific, sizeof scientific, "%.*e", precision, static_cast<double>(value));
            if (static_cast<Real>(std::strtod(scientific, nullptr)) == value) break;
        }
        // scientific is "[-]d[.ddd]e(+|-)xx": split it into sign, digits and exponent.
        const char* p = scientific;
        bool negative = *p == '-';
        if (negative) ++p;
        char digits[24];
        int count = 0;
        for (; *p != 'e'; ++p)
            if (*p != '.') digits[count++] = *p;
        int exponent = std::atoi(p + 1);
        while (count > 1 && digits[count - 1] == '0') --count;

        char fixed[64];
        int fixedLength = 0;
        if (negative) fixed[fixedLength++] = '-';
        if (exponent < 0) {
            fixed[fixedLength++] = '0';
            fixed[fixedLength++] = '.';
            for (int i = -1; i > exponent; --i) fixed[fixedLength++] = '0';
            for (int i = 0; i < count; ++i) fixed[fixedLength++] = digits[i];
        } else {
            for (int i = 0; i <= exponent || i < count; ++i) {
                if (i == exponent + 1) fixed[fixedLength++] = '.';
                fixed[fixedLength++] = i < count ? digits[i] : '0';
            }
        }
        char sci[64];
        int sciLength = 0;
        if (negative) sci[sciLength++] = '-';
        sci[sciLength++] = digits[0];
        if (count > 1) {
            sci[sciLength++] = '.';
            for (int i = 1; i < count; ++i) sci[sciLength++] = digits[i];
        }
        sciLength += std::snprintf(sci + sciLength, sizeof sci - sciLength, "e%c%02d", exponent < 0 ? '-' : '+',
                                   exponent < 0 ? -exponent : exponent);
        const char* chosen = fixedLength <= sciLength ? fixed : sci;
        length = fixedLength <= sciLength ? fixedLength : sciLength;
        std::memcpy(text, chosen, static_cast<size_t>(length));
    }
    if (length > last - first) return {last, errc::value_too_large};
    std::memcpy(first, text, static_cast<size_t>(length));
    return {first + length, errc{}};
}

}  // namespace

to_chars_result to_chars(char* first, char* last, float value) { return ShortestText(first, last, value, 9); }
to_chars_result to_chars(char* first, char* last, double value) { return ShortestText(first, last, value, 17); }

namespace chrono {

// Both clocks from the system's clocks: wall time in 100 ns steps since 1601, and the
// performance counter.
system_clock::time_point system_clock::now() noexcept {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    long long ticks = (static_cast<long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const long long unixEpoch = 116444736000000000LL;  // 1970-01-01 in 100 ns steps since 1601
    return time_point(duration_cast<duration>(nanoseconds((ticks - unixEpoch) * 100)));
}

steady_clock::time_point steady_clock::now() noexcept {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    long long seconds = count.QuadPart / frequency.QuadPart;
    long long rest = count.QuadPart % frequency.QuadPart;
    return time_point(nanoseconds(seconds * 1000000000LL + rest * 1000000000LL / frequency.QuadPart));
}

}  // namespace chrono

_LIBCPP_END_NAMESPACE_STD
