#include "tests/support/thread_start_win32.h"

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>

namespace {

// Threads of this process that have begun running and not yet ended: the main thread, and each
// one the thread notifications below have seen come and not yet go.
std::atomic<long> running{1};

// The program's thread attach notification runs on each new thread once Wine has set it up,
// before the thread's own function; the detach one as it ends. (A TLS callback: the run-time's
// table of them runs from .CRT$XLA to .CRT$XLZ, and the system calls them for the program itself,
// which gets no DllMain.)
void NTAPI NoticeThread(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) running.fetch_add(1);
    else if (reason == DLL_THREAD_DETACH) running.fetch_sub(1);
}

extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK toolkitNoticeThread =
    NoticeThread;

// The threads the system lists for this process, -1 when it lists none.
int ListedThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    bool listed = false;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        listed = true;
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    }
    CloseHandle(snapshot);
    return listed ? count : -1;
}

}  // namespace

namespace testing_support {

int ThreadsStillStarting() {
    const int listed = ListedThreads();
    if (listed < 0) return -1;
    // Read after the list: a thread that begins running in between is not starting any more, and
    // one that ends in between is counted once more and gone at the next look.
    const long started = running.load();
    return listed > started ? static_cast<int>(listed - started) : 0;
}

bool AwaitThreadsStarted(unsigned milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        const int starting = ThreadsStillStarting();
        if (starting <= 0) return starting == 0;
        if (GetTickCount64() >= end) return false;
        Sleep(1);
    }
}

}  // namespace testing_support
