/*
 * Keeps the list of registered tests and runs them one by one from main. Registrar objects fill
 * the list during static initialization, before main starts. Fail only raises a shared flag and
 * prints, so a test goes on after a failed check; main clears the flag before each test and reads
 * it afterwards.
 */
#include "tests/support/field_check.h"

#include <cstdio>
#include <vector>

namespace fieldcheck {
namespace {

struct Test {
    const char* name;
    TestFunction function;
};

// A local static is built on first use, so it exists even when a Registrar in another source file
// is initialized first.
std::vector<Test>& Tests() {
    static std::vector<Test> tests;
    return tests;
}

bool currentFailed = false;

}  // namespace

Registrar::Registrar(const char* name, TestFunction function) { Tests().push_back({name, function}); }

void Fail(const char* file, int line, const std::string& what) {
    currentFailed = true;
    std::printf("%s:%d: %s\n", file, line, what.c_str());
}

std::string Show(long long value) { return std::to_string(value); }
std::string Show(unsigned long long value) { return std::to_string(value); }
std::string Show(double value) {
    // Nine significant digits tell any two different floats apart: 0.1f shows as 0.100000001.
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}
std::string Show(const std::string& value) { return "\"" + value + "\""; }
std::string Show(const char* value) { return value ? Show(std::string(value)) : "null"; }
std::string Show(const void* value) {
    char text[24];
    std::snprintf(text, sizeof text, "%p", value);
    return text;
}

}  // namespace fieldcheck

// Runs every test, or only those whose names are given as arguments.
int main(int argc, char** argv) {
    int passed = 0, failed = 0;
    for (const fieldcheck::Test& test : fieldcheck::Tests()) {
        if (argc > 1) {
            bool chosen = false;
            for (int i = 1; i < argc; ++i) chosen = chosen || std::string(argv[i]) == test.name;
            if (!chosen) continue;
        }
        fieldcheck::currentFailed = false;
        std::printf("[ RUN  ] %s\n", test.name);
        // Flushed before the test runs, so that a crash still leaves its name in the output.
        std::fflush(stdout);
        try {
            test.function();
        } catch (...) {
            fieldcheck::Fail(__FILE__, __LINE__, "an exception left the test");
        }
        std::printf("[ %s ] %s\n", fieldcheck::currentFailed ? "FAIL" : " OK ", test.name);
        ++(fieldcheck::currentFailed ? failed : passed);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed ? 1 : 0;
}
