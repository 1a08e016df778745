// What the Windows test programs' main waits for before the program ends: that none of its
// threads is still starting up (tests/support/thread_start_win32.h says why).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/support/thread_start_win32.h"

namespace {

struct Events {
    HANDLE ran = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~Events() {
        CloseHandle(ran);
        CloseHandle(release);
    }
};

// Says it runs, then stays until it is let go.
DWORD WINAPI RunUntilReleased(LPVOID param) {
    auto* events = static_cast<Events*>(param);
    SetEvent(events->ran);
    WaitForSingleObject(events->release, INFINITE);
    return 0;
}

TEST(ThreadStart, AThreadIsStartingUntilItRunsAndUncountedOnceEnded) {
    using testing_support::AwaitThreadsStarted;
    using testing_support::ThreadsStillStarting;
    ASSERT_EQ(0, ThreadsStillStarting());
    Events events;
    ASSERT_TRUE(events.ran && events.release);
    HANDLE thread = CreateThread(nullptr, 0, RunUntilReleased, &events, CREATE_SUSPENDED, nullptr);
    ASSERT_TRUE(thread);
    EXPECT_EQ(1, ThreadsStillStarting());
    // A thread that never gets to run holds the wait only to its bound.
    EXPECT_FALSE(AwaitThreadsStarted(20));

    ResumeThread(thread);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(events.ran, 10000));
    EXPECT_EQ(0, ThreadsStillStarting());
    EXPECT_TRUE(AwaitThreadsStarted(0));

    SetEvent(events.release);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    EXPECT_EQ(0, ThreadsStillStarting());
    CloseHandle(thread);
}

// GoogleTest's per-thread state (a trace stack, a result reporter) starts a watcher thread in its
// thread-safe Windows form: the wait sees it begin running like any other.
TEST(ThreadStart, GoogleTestsOwnThreadsAreSeenToBeginRunning) {
    {
        SCOPED_TRACE("a trace on the main thread");
        EXPECT_NONFATAL_FAILURE(ADD_FAILURE() << "reported and caught", "reported and caught");
    }
    EXPECT_TRUE(testing_support::AwaitThreadsStarted(10000));
    EXPECT_EQ(0, testing_support::ThreadsStillStarting());
}

}  // namespace
