// What vc8rt/ gives the field build over msvcr80.dll, checked against what the code relies on:
// the shortest float text of the host's sink lines, C99 snprintf and strtod, std::string's
// compiled members, and a DLL's static objects ending with the DLL.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/module_loader.h"
#include "tests/support/field_check.h"
#include "tests/support/sink_capture.h"

namespace {

struct FloatText {
    float value;
    const char* text;
};

// What std::to_chars gives on Linux (libstdc++) for the same values: fixed or scientific,
// whichever is shorter, with the fewest digits that read back; powers of two and a denormal
// among them, where the neighbours' spacing changes.
const FloatText floatTexts[] = {
    {0.1f, "0.1"},          {2.5f, "2.5"},           {1e10f, "1e+10"},        {100000.f, "1e+05"},
    {123456.f, "123456"},   {1.0f / 3, "0.33333334"}, {-0.0f, "-0"},          {1e-5f, "1e-05"},
    {16777216.f, "16777216"}, {3.4028235e38f, "3.4028235e+38"}, {1.4e-45f, "1e-45"}, {0.3f, "0.3"},
    {1234567.f, "1234567"}, {8388608.f, "8388608"}, {0.000123f, "0.000123"}, {65504.f, "65504"},
    {-7.0f, "-7"},          {HUGE_VALF, "inf"},      {-HUGE_VALF, "-inf"},
};

}  // namespace

FIELD_TEST(FloatsPrintAsTheirShortestText) {
    for (const FloatText& c : floatTexts) {
        char text[64];
        std::to_chars_result result = std::to_chars(text, text + sizeof text, c.value);
        FIELD_CHECK(result.ec == std::errc{});
        FIELD_CHECK_EQ(std::string(text, result.ptr), std::string(c.text));
    }
    // Too small a field is refused, as the standard says, with nothing promised about its bytes.
    char small[3];
    FIELD_CHECK(std::to_chars(small, small + sizeof small, 0.33333334f).ec == std::errc::value_too_large);
}

// The host's sink line for a float uses the same text.
FIELD_TEST(ASinkLineCarriesTheShortestFloatText) {
    testing_support::SinkCapture sinks;
    ShowDebugMessage sink{SinkLevel::Debug};
    sink("value= ", 0.1f);
    sink("value= ", 1e10f);
    FIELD_CHECK_EQ(sinks.Count("value= 0.1"), 1);
    FIELD_CHECK_EQ(sinks.Count("value= 1e+10"), 1);
}

// C99: the length the whole text would have, and a terminated, cut text; msvcr80's own
// _vsnprintf returns -1 and leaves it unterminated.
FIELD_TEST(SnprintfCutsTerminatesAndCountsTheWholeText) {
    char text[8];
    std::memset(text, 'x', sizeof text);
    FIELD_CHECK_EQ(std::snprintf(text, sizeof text, "%s-%d", "abcdef", 12345), 12);
    FIELD_CHECK_EQ(std::string(text), std::string("abcdef-"));
    FIELD_CHECK_EQ(std::snprintf(text, sizeof text, "%d", 42), 2);
    FIELD_CHECK_EQ(std::string(text), std::string("42"));
    FIELD_CHECK_EQ(std::snprintf(nullptr, 0, "%05d", 7), 5);
    // Exactly filling the area: the last character gives way to the terminator.
    FIELD_CHECK_EQ(std::snprintf(text, sizeof text, "%s", "12345678"), 8);
    FIELD_CHECK_EQ(std::string(text), std::string("1234567"));
}

namespace {

struct ReadCase {
    const char* text;
    double value;  // NAN: a NaN is expected
    int consumed;
};

const ReadCase readCases[] = {
    {"2.5", 2.5, 3},          {"  -1e3x", -1000.0, 6},  {"inf", HUGE_VAL, 3},
    {"-Infinity!", -HUGE_VAL, 9}, {"nan", NAN, 3},      {"NaN(123)z", NAN, 8},
    {"0x1.8p3", 12.0, 7},     {"0X10", 16.0, 4},        {"-0x.8", -0.5, 5},
    {"0x", 0.0, 1},           {"infinit", HUGE_VAL, 3}, {"abc", 0.0, 0},
};

}  // namespace

FIELD_TEST(StrtodReadsInfinitiesNansAndHexFloats) {
    for (const ReadCase& c : readCases) {
        char* end = nullptr;
        const double value = std::strtod(c.text, &end);
        const std::string what = std::string("\"") + c.text + "\"";
        if (std::isnan(c.value)) {
            if (!std::isnan(value)) fieldcheck::Fail(__FILE__, __LINE__, what + " read as " + fieldcheck::Show(value));
        } else if (value != c.value) {
            fieldcheck::Fail(__FILE__, __LINE__, what + " read as " + fieldcheck::Show(value));
        }
        if (end - c.text != c.consumed)
            fieldcheck::Fail(__FILE__, __LINE__, what + " consumed " + fieldcheck::Show(static_cast<long long>(end - c.text)));
    }
    FIELD_CHECK_EQ(std::strtof("0x1p-1", nullptr), 0.5f);
}

FIELD_TEST(StringMembersAndNumbersAsText) {
    std::string text = "field";
    text += " build";
    text.insert(0, "the ");
    FIELD_CHECK_EQ(text, std::string("the field build"));
    FIELD_CHECK_EQ(text.find('b'), static_cast<std::size_t>(10));
    std::string copy;
    copy = text;
    copy.assign("x", 1);
    FIELD_CHECK_EQ(copy + text.substr(4, 5), std::string("xfield"));
    FIELD_CHECK_EQ(std::to_string(-42), std::string("-42"));
    FIELD_CHECK_EQ(std::to_string(4294967295ul), std::string("4294967295"));
    FIELD_CHECK_EQ(std::to_string(-9000000000ll), std::string("-9000000000"));
}

// A DLL's static objects end when the DLL is unloaded, not when the process ends: the probe
// plug-in's one static object writes its line from its destructor.
FIELD_TEST(ADllsStaticObjectsEndWithTheDll) {
    testing_support::SinkCapture sinks;
    {
        std::string error;
        auto module = OpenPluginModule(std::string(TOOLKIT_PLUGIN_DIR) + "/FieldThrowProbe.dll", &error);
        FIELD_CHECK_EQ(error, std::string());
        FIELD_CHECK_EQ(sinks.Count("ThrowProbe: unloaded"), 0);
    }
    FIELD_CHECK_EQ(sinks.Count("ThrowProbe: unloaded"), 1);
}
