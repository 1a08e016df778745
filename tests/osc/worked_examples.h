#pragma once
// The wire format's worked examples: the bytes, and the message they hold.
#include <cstddef>
#include <vector>

namespace osc_testing {

// One argument: an int32 ('i'), a float32 ('f') or a string ('s').
struct Argument {
    char tag;
    float number;
    const char* text;
};

struct Example {
    const char* name;
    const char* hex;
    const char* address;
    std::vector<Argument> arguments;
    bool bundle;  // the message as the only element of a bundle with the immediate time tag
};

inline const Example examples[] = {
    {"/x int32 5, string ab", "2F 78 00 00  2C 69 73 00  00 00 00 05  61 62 00 00", "/x",
     {{'i', 5, nullptr}, {'s', 0, "ab"}}, false},
    {"/pos floats 1.0 2.0 0.5",
     "2F 70 6F 73 00 00 00 00  2C 66 66 66 00 00 00 00  3F 80 00 00  40 00 00 00  3F 00 00 00", "/pos",
     {{'f', 1.0f, nullptr}, {'f', 2.0f, nullptr}, {'f', 0.5f, nullptr}}, false},
    {"/go without arguments", "2F 67 6F 00  2C 00 00 00", "/go", {}, false},
    {"bundle holding /go",
     "23 62 75 6E 64 6C 65 00  00 00 00 00 00 00 00 01  00 00 00 08  2F 67 6F 00 2C 00 00 00", "/go", {}, true},
};

inline constexpr std::size_t bundlePrefix = 16 + 4;

}  // namespace osc_testing
