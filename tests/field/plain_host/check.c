/*
 * Runs a table of tests and prints what their checks find. One static flag, currentFailed, joins
 * the two halves: RunTests clears it before a test, CheckFail sets it, and RunTests reads it
 * afterwards to choose the verdict and the count. The typed checks call CheckFail only on a
 * difference and then return normally, so a test runs on after a failure and can report several.
 */
#include "check.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static int currentFailed = 0;

void CheckFail(const char* file, int line, const char* format, ...) {
    va_list arguments;
    currentFailed = 1;
    printf("%s:%d: ", file, line);
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
    printf("\n");
}

int CheckFailed(void) { return currentFailed; }

void CheckInteger(const char* file, int line, const char* expression, long long actual, long long expected) {
    if (actual != expected) CheckFail(file, line, "%s: %lld is not %lld", expression, actual, expected);
}

void CheckFloat(const char* file, int line, const char* expression, double actual, double expected) {
    /* The comparison is exact, with no tolerance: NaN fails even against NaN, while 0.0 and -0.0
       count as equal. */
    if (!(actual == expected)) CheckFail(file, line, "%s: %.9g is not %.9g", expression, actual, expected);
}

void CheckText(const char* file, int line, const char* expression, const char* actual, const char* expected) {
    if (!actual || !expected) {
        /* Two nulls are equal. A lone null prints without quotes, which keeps it apart from the
           text "null". */
        if (actual != expected)
            CheckFail(file, line, "%s: %s%s%s is not %s%s%s", expression, actual ? "\"" : "", actual ? actual : "null",
                      actual ? "\"" : "", expected ? "\"" : "", expected ? expected : "null", expected ? "\"" : "");
        return;
    }
    if (strcmp(actual, expected) != 0) CheckFail(file, line, "%s: \"%s\" is not \"%s\"", expression, actual, expected);
}

static void PrintHex(const void* bytes, int32_t size) {
    const unsigned char* p = (const unsigned char*)bytes;
    for (int32_t i = 0; i < size && i < 96; ++i) printf("%s%02X", i ? " " : "", p[i]);
    if (size > 96) printf(" ...");
}

void CheckBytes(const char* file, int line, const char* expression, const void* actual, int32_t actualSize,
                const void* expected, int32_t expectedSize) {
    /* Two sizes of zero pass whatever the pointers are; a null actual of nonzero size fails before
       memcmp could read it. */
    if (actualSize == expectedSize && (actualSize == 0 || (actual && memcmp(actual, expected, (size_t)actualSize) == 0))) return;
    CheckFail(file, line, "%s: %d bytes differ from the %d expected", expression, (int)actualSize, (int)expectedSize);
    printf("    got:      ");
    if (actual) PrintHex(actual, actualSize);
    printf("\n    expected: ");
    PrintHex(expected, expectedSize);
    printf("\n");
}

int RunTests(const TestCase* tests, size_t count, int nameCount, char** names, void (*before)(void), void (*after)(int failed)) {
    int passed = 0, failed = 0;
    for (size_t t = 0; t < count; ++t) {
        if (nameCount > 0) {
            int chosen = 0;
            for (int i = 0; i < nameCount; ++i) chosen = chosen || strcmp(names[i], tests[t].name) == 0;
            if (!chosen) continue;
        }
        /* Cleared ahead of `before`, so a check that fails there counts against this test. */
        currentFailed = 0;
        printf("[ RUN  ] %s\n", tests[t].name);
        /* Flushed now so that the name is already out if the test crashes. */
        fflush(stdout);
        if (before) before();
        tests[t].run();
        if (after) after(currentFailed);
        /* The flag is read again here, so a check failing inside `after` still turns the verdict
           to FAIL. */
        printf("[ %s ] %s\n", currentFailed ? "FAIL" : " OK ", tests[t].name);
        fflush(stdout);
        if (currentFailed) {
            ++failed;
        } else {
            ++passed;
        }
    }
    printf("%d passed, %d failed\n", passed, failed);
    fflush(stdout);
    return failed;
}
