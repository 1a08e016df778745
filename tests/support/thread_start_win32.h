#pragma once

// Whether the threads of a Windows test program are past their start-up.
//
// Wine 8 can crash a process that ends while one of its threads is still starting up: ending the
// process kills that thread, and the signal that does it reaches the thread before Wine has set
// the thread up, so Wine's own handler faults and its process dies of SIGSEGV (status 139)
// after the program returned 0. Thread-safe GoogleTest on Windows starts such threads, a watcher
// for each thread that first uses its per-thread state, often moments before the end. A thread
// that has begun running is set up: ending the process then ends it cleanly. The test programs'
// main (test_main_win32.cpp) therefore ends only once every thread has begun running.

namespace testing_support {

// The threads of this process that the system lists but that have not begun running yet (a
// thread begins running when this program's thread attach notification reaches it), -1 when the
// system lists none.
int ThreadsStillStarting();

// Waits until no thread of this process is still starting up, or `milliseconds` have passed;
// false in the second case.
bool AwaitThreadsStarted(unsigned milliseconds);

}  // namespace testing_support
