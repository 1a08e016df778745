/* A small test harness in C: each test runs in table order; a failed check reports its file,
 * line and values and marks the test failed; the run ends with the "N passed, N failed" line. */
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef struct TestCase {
    const char* name;
    void (*run)(void);
} TestCase;

void CheckFail(const char* file, int line, const char* format, ...);
void CheckInteger(const char* file, int line, const char* expression, long long actual, long long expected);
void CheckFloat(const char* file, int line, const char* expression, double actual, double expected);
void CheckText(const char* file, int line, const char* expression, const char* actual, const char* expected);
void CheckBytes(const char* file, int line, const char* expression, const void* actual, int32_t actualSize,
                const void* expected, int32_t expectedSize);
/* Whether the running test has failed so far. */
int CheckFailed(void);

#define CHECK(condition) ((condition) ? (void)0 : CheckFail(__FILE__, __LINE__, "false: %s", #condition))
#define CHECK_INT(actual, expected) CheckInteger(__FILE__, __LINE__, #actual, (long long)(actual), (long long)(expected))
#define CHECK_FLOAT(actual, expected) CheckFloat(__FILE__, __LINE__, #actual, (double)(actual), (double)(expected))
#define CHECK_TEXT(actual, expected) CheckText(__FILE__, __LINE__, #actual, (actual), (expected))
#define CHECK_BYTES(actual, actualSize, expected, expectedSize) \
    CheckBytes(__FILE__, __LINE__, #actual, (actual), (int32_t)(actualSize), (expected), (int32_t)(expectedSize))

/* Runs every test (or those named in `names`), calling `before` and `after` around each; `after`
 * learns whether the test failed. Prints the summary line and returns the number failed. */
int RunTests(const TestCase* tests, size_t count, int nameCount, char** names, void (*before)(void), void (*after)(int failed));
