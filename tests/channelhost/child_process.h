#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace channelhost_test {

struct ProcessResult {
    int exitCode = -1;    // the exit status, or -1 when it did not exit normally
    int signal = 0;       // the signal that ended it, if one did
    bool timedOut = false;  // it was killed because it overran its time
    std::string out;
    std::string err;
    std::vector<std::string> OutLines() const;
    std::vector<std::string> ErrLines() const;
};

// How to start a program beyond its arguments.
struct StartOptions {
    std::string workingFolder;             // empty: the test's own
    std::vector<std::string> environment;  // "NAME=value" entries set for the program
};

// A program started with pipes on stdout and stderr (stdin is /dev/null). Every wait is
// bounded; a process still running when the object dies is killed.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments, const StartOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // Reads output until a line of stdout satisfies `wanted` or `limit` passes; true when one
    // did.
    bool WaitForLine(const std::function<bool(const std::string&)>& wanted, std::chrono::milliseconds limit);
    void Signal(int signal);
    // Closes the reading end of its stdout, as a pager that quits does.
    void CloseOut();
    // Waits up to `limit` for the process to end without reading any of its output, as a
    // consumer that stopped reading does; true when it ended. Finish then hands over the output.
    bool WaitForEndUnread(std::chrono::milliseconds limit);
    // Waits for the end, killing the process after `limit`, and hands over all its output.
    ProcessResult Finish(std::chrono::milliseconds limit);
    const std::string& OutSoFar() const { return result_.out; }

private:
    // Reads what becomes ready within `limit`; false when nothing did (or both pipes are closed).
    bool Pump(std::chrono::milliseconds limit);

    // Fills in how the process ended from a waitpid status.
    void Ended(int status);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::size_t scanned_ = 0;  // stdout bytes already offered to WaitForLine
    ProcessResult result_;
};

// Runs a program to its end within `limit`.
ProcessResult RunProcess(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                         const StartOptions& options = {});

}  // namespace channelhost_test
