#pragma once
// A small test harness for the programs of the field build, which has no GoogleTest (it would
// need libc++'s compiled streams and locales). Each FIELD_TEST runs in registration order; a
// failed check reports its file, line and values and marks the test failed; the program ends
// with the "N passed, N failed" line and exits non-zero when any test failed.
#include <cstdint>
#include <string>

namespace fieldcheck {

using TestFunction = void (*)();

struct Registrar {
    Registrar(const char* name, TestFunction function);
};

void Fail(const char* file, int line, const std::string& what);

std::string Show(long long value);
std::string Show(unsigned long long value);
std::string Show(double value);
std::string Show(const std::string& value);
std::string Show(const char* value);
std::string Show(const void* value);
inline std::string Show(int value) { return Show(static_cast<long long>(value)); }
inline std::string Show(long value) { return Show(static_cast<long long>(value)); }
inline std::string Show(unsigned value) { return Show(static_cast<unsigned long long>(value)); }
inline std::string Show(unsigned long value) { return Show(static_cast<unsigned long long>(value)); }
inline std::string Show(float value) { return Show(static_cast<double>(value)); }
inline std::string Show(bool value) { return value ? "true" : "false"; }

template <typename A, typename B>
void CheckEqual(const char* file, int line, const char* expression, const A& actual, const B& expected) {
    if (!(actual == expected))
        Fail(file, line, std::string(expression) + ": " + Show(actual) + " is not " + Show(expected));
}

}  // namespace fieldcheck

#define FIELD_TEST(name)                                                   \
    static void name();                                                    \
    static const fieldcheck::Registrar name##Registrar(#name, name);       \
    static void name()

#define FIELD_CHECK(condition) \
    ((condition) ? (void)0 : fieldcheck::Fail(__FILE__, __LINE__, "false: " #condition))
#define FIELD_CHECK_EQ(actual, expected) \
    fieldcheck::CheckEqual(__FILE__, __LINE__, #actual, (actual), (expected))
