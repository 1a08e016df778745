// The Windows test programs' main: what GoogleTest's own main does, and then the program ends
// only once none of its threads is still starting up (tests/support/thread_start_win32.h says
// why).
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/thread_start_win32.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A thread takes a millisecond or so to begin running, longer on a loaded machine; the bound
    // only keeps a program whose thread never runs from waiting for ever.
    if (!testing_support::AwaitThreadsStarted(10000))
        std::fprintf(stderr, "test_main: a thread of this program was still starting up after 10 s\n");
    return result;
}
