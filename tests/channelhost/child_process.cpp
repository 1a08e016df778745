/*
 * Starts a program with fork and execv, reads its stdout and stderr through two pipes and gathers
 * both texts, with the way it ended, in result_. Pump is the step that reads: WaitForLine and
 * Finish call it in a loop until their deadline, so neither pipe fills while they wait for the
 * other. A descriptor of -1 marks a closed pipe, and pid_ above 0 marks a process whose end has
 * not been collected yet. Finish comes last, since it closes both pipes and hands over the result.
 */
#include "tests/channelhost/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace channelhost_test {

namespace {

using Clock = std::chrono::steady_clock;

// A final newline makes no empty last line, and empty text gives no lines at all, so a silent
// program compares equal to an empty list.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

std::vector<std::string> ProcessResult::OutLines() const { return SplitLines(out); }
std::vector<std::string> ProcessResult::ErrLines() const { return SplitLines(err); }

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const StartOptions& options) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0) return;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // The parent must hold the last reading ends, or CloseOut would not break the program's
        // stdout.
        close(outPipe[0]);
        close(errPipe[0]);
        // A failure here can only be told through the exit code: 126 for the folder, 127 when
        // execv returns.
        if (!options.workingFolder.empty() && chdir(options.workingFolder.c_str()) != 0) _exit(126);
        for (const std::string& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
        execv(argv[0], argv.data());
        _exit(127);
    }
    // With a writing end still open in the parent, read would never report the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    if (pid_ < 0) {
        CloseFd(outFd_);
        CloseFd(errFd_);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    CloseFd(outFd_);
    CloseFd(errFd_);
}

// Takes at most 4096 bytes from each ready pipe, so callers repeat it. Reaching the end of a pipe
// also counts as progress and gives true.
bool ChildProcess::Pump(std::chrono::milliseconds limit) {
    pollfd fds[2];
    int count = 0;
    if (outFd_ >= 0) fds[count++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[count++] = {errFd_, POLLIN, 0};
    if (count == 0) return false;
    int ready = poll(fds, static_cast<nfds_t>(count), static_cast<int>(limit.count()));
    if (ready <= 0) return false;
    for (int i = 0; i < count; ++i) {
        // A hang-up can come with bytes still unread; read returns those first and 0 only
        // afterwards.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char chunk[4096];
        ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
        bool isOut = fds[i].fd == outFd_;
        if (n > 0) {
            (isOut ? result_.out : result_.err).append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            CloseFd(isOut ? outFd_ : errFd_);
        }
    }
    return true;
}

bool ChildProcess::WaitForLine(const std::function<bool(const std::string&)>& wanted, std::chrono::milliseconds limit) {
    Clock::time_point end = Clock::now() + limit;
    for (;;) {
        // Offer every complete line not yet offered.
        for (std::size_t newline; (newline = result_.out.find('\n', scanned_)) != std::string::npos;) {
            std::string line = result_.out.substr(scanned_, newline - scanned_);
            // Moved on before the test, so a line that matched is not offered again and the next
            // call starts behind it.
            scanned_ = newline + 1;
            if (wanted(line)) return true;
        }
        Clock::time_point now = Clock::now();
        if (now >= end) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        Pump(std::max(left, std::chrono::milliseconds(1)));
        if (outFd_ < 0 && scanned_ >= result_.out.size()) return false;
    }
}

void ChildProcess::CloseOut() { CloseFd(outFd_); }

void ChildProcess::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

// Clearing pid_ keeps Signal and the destructor from reaching an unrelated process that was given
// the same number.
void ChildProcess::Ended(int status) {
    if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    pid_ = -1;
}

// Leaves the pipes alone, so a program that writes more than they hold stays blocked; it asks for
// the end every 2 ms.
bool ChildProcess::WaitForEndUnread(std::chrono::milliseconds limit) {
    Clock::time_point end = Clock::now() + limit;
    while (pid_ > 0 && Clock::now() < end) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            Ended(status);
            return true;
        }
        usleep(2000);
    }
    return pid_ <= 0;
}

// Reads until both pipes close before it waits for the end, because a program blocked on a full
// pipe would never exit.
ProcessResult ChildProcess::Finish(std::chrono::milliseconds limit) {
    Clock::time_point end = Clock::now() + limit;
    while (outFd_ >= 0 || errFd_ >= 0) {
        Clock::time_point now = Clock::now();
        if (now >= end) break;
        Pump(std::chrono::duration_cast<std::chrono::milliseconds>(end - now) + std::chrono::milliseconds(1));
    }
    if (pid_ > 0) {
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < end) usleep(2000);
        if (done == 0) {
            result_.timedOut = true;
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        Ended(status);
    }
    // Whatever is still in the pipes after the end.
    while (Pump(std::chrono::milliseconds(0))) {
    }
    CloseFd(outFd_);
    CloseFd(errFd_);
    return result_;
}

ProcessResult RunProcess(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                         const StartOptions& options) {
    ChildProcess child(arguments, options);
    return child.Finish(limit);
}

}  // namespace channelhost_test
