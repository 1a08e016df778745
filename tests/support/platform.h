#pragma once

namespace testing_support {

// True when the test runs as a Windows program under Wine. Wine's Windows Sockets differ from
// Windows in a few places; a test that meets one says so where it checks what Wine does.
bool UnderWine();

// This test process's number from the system.
unsigned ProcessNumber();

}  // namespace testing_support
