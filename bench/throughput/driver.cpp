// End-to-end throughput of a receiving program on 127.0.0.1: how many 28-byte OSC messages
// ("/pos ,fff") a second it takes without loss, and how much CPU it spends on them.
//
//   throughput_driver --case NAME [options] -- RECEIVER [ARGS...]
//
// Each step starts the receiver afresh (every "@PORT@" in its arguments replaced by a free
// port), waits until its socket is bound, sends for --seconds at a paced rate from --threads
// threads sharing one socket, waits --grace-ms, reads the socket's drop count from
// /proc/net/udp and the receiver's CPU time from its process clock, stops it with SIGTERM and
// reads what it says it took: a line "received N" (--count received, the peers) or the sum of
// its "status NAME: N" lines (--count status:NAME, a channelhost run with --status whose NAME is
// a Drain, which answers how many datagrams each frame took). A step is lossless when the
// receiver took every datagram sent by the end of the grace: what it has not taken by then it
// has not kept up with.
//
//   --search          (default) the highest lossless rate: a CPU step at --cpu-rate first, then
//                     doubling from --low until a step loses, halving the gap until it is under
//                     --precision, and the result stepped once more to confirm it
//   --cpu             a CPU step alone, after measuring the receiver idle for --idle-seconds
//   --once RATE       one step, for the smoke run: fails only when the receiver did not run or
//                     report
//   --queue-capacity  how many datagrams the readers' receive queue holds (nothing is started)
//   --report STEPS    the table of figures from the step lines of one or more runs
//
// Options: --label TEXT, --run N (the run the steps belong to), --seconds S (2), --threads T (4),
// --grace-ms M (50), --low R (the search's first rate after the CPU step, default four times
// --cpu-rate), --high R (2,000,000), --precision P (0.05), --cpu-rate R (50,000), --cpu-seconds
// S (the --cpu step's length, 2), --cpu-slice S (1), --idle-seconds S (1), --steps FILE (append
// each step's line there; stdout otherwise), --work DIR (the receiver's output files).
//
// The steps file has one tab-separated line a step (`--header` names its columns); --report
// turns any number of them into figures: per case the median of its runs' highest lossless
// rates with their range, and the CPU as the lower quartile of every CPU slice (what the
// receiver costs when the machine disturbs it least) with the median and range beside it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "udp/udp_constants.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* stepHeader =
    "case\tlabel\trun\tkind\tasked\tsent\tseconds\treceived\tlost\tkernel_drops\tcpu_percent\tverdict"
    "\tcpu_slices\tidle_percent";

struct Options {
    std::string mode = "search";
    std::string caseName;
    std::string label;
    std::string count = "received";
    std::string stepsFile;
    std::string work = ".";
    std::vector<std::string> reports;
    std::vector<std::string> receiver;
    double seconds = 2;
    int threads = 4;
    int graceMs = 50;
    double low = 0;
    double high = 2000000;
    double precision = 0.05;
    double cpuRate = 50000;
    double cpuSeconds = 2;
    double cpuSlice = 1;
    double idleSeconds = 1;
    double onceRate = 0;
    int run = 1;
    bool markdown = false;
    // The process measured is not what the figure is of (a relay counted at its destinations):
    // the search's first step records no CPU.
    bool noCpu = false;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- The receiver's socket and CPU, as the system sees them

struct SocketState {
    bool found = false;
    std::uint64_t drops = 0;
};

// The line of /proc/net/udp for 127.0.0.1:`port`.
SocketState ReadSocketState(std::uint16_t port) {
    SocketState state;
    std::ifstream table("/proc/net/udp");
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, st, queues, timer, retransmits, uid, timeout, inode, ref, pointer, drops;
        fields >> slot >> address >> remote >> st >> queues >> timer >> retransmits >> uid >> timeout >> inode >> ref >>
            pointer >> drops;
        if (address != local) continue;
        state.found = true;
        state.drops = std::strtoull(drops.c_str(), nullptr, 10);
        return state;
    }
    return state;
}

// CPU seconds of every thread of `pid` so far, from its process clock (nanosecond counts).
double ProcessCpu(pid_t pid) {
    clockid_t clock{};
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return NAN;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// ---- Ports and the message

std::uint16_t FreePort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

constexpr std::size_t messageSize = 28;

// "/pos ,fff X Y Z" with X counting the messages a thread sent, so that the values change.
void WriteMessage(std::uint8_t* out, std::uint32_t number) {
    static const std::uint8_t head[16] = {'/', 'p', 'o', 's', 0, 0, 0, 0, ',', 'f', 'f', 'f', 0, 0, 0, 0};
    std::memcpy(out, head, sizeof head);
    const float values[3] = {static_cast<float>(number % 16777216u), 0.5f, -2.0f};
    for (int i = 0; i < 3; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        bits = htonl(bits);
        std::memcpy(out + 16 + 4 * i, &bits, 4);
    }
}

// ---- The receiver process

class Receiver {
public:
    Receiver(const Options& o, std::uint16_t port, const std::string& tag) {
        out_ = o.work + "/" + tag + ".out";
        err_ = o.work + "/" + tag + ".err";
        const std::string portText = std::to_string(port);
        for (std::string a : o.receiver) {
            for (std::size_t at; (at = a.find("@PORT@")) != std::string::npos;) a.replace(at, 6, portText);
            args_.push_back(a);
        }
        std::vector<char*> argv;
        for (std::string& a : args_) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawnp(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Receiver() { Stop(); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            exitStatus_ = status;
            return false;
        }
        return true;
    }
    // SIGTERM, and SIGKILL when it has not ended within 5 s. True when it ended by itself with 0.
    bool Stop() {
        if (pid_ <= 0) return WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) == 0;
        kill(pid_, SIGTERM);
        int status = 0;
        for (int waited = 0; waited < 500; ++waited) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitStatus_ = status;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            usleep(10000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        exitStatus_ = status;
        return false;
    }
    // What it says it took, by the --count rule; nothing when it said nothing of the kind.
    std::optional<std::uint64_t> Count(const std::string& rule) const {
        std::ifstream in(out_);
        std::string line;
        std::optional<std::uint64_t> total;
        const bool status = rule.rfind("status:", 0) == 0;
        const std::string prefix = status ? "status " + rule.substr(7) + ": " : "received ";
        while (std::getline(in, line)) {
            if (line.rfind(prefix, 0) != 0) continue;
            const double n = std::atof(line.c_str() + prefix.size());
            total = total.value_or(0) + static_cast<std::uint64_t>(n);
        }
        return total;
    }
    std::string Errors() const {
        std::ifstream in(err_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string CommandLine() const {
        std::string all;
        for (const std::string& a : args_) all += (all.empty() ? "" : " ") + a;
        return all;
    }

private:
    std::vector<std::string> args_;
    std::string out_, err_;
    pid_t pid_ = -1;
    int exitStatus_ = 0;
};

// ---- The sender

// `threads` threads, each sending its share of `rate` in batches of up to 64 with sendmmsg on
// one connected socket (one sender address, as one program sending), from `start` to `end`.
std::uint64_t Send(std::uint16_t port, double rate, int threads, Clock::time_point start, Clock::time_point end) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        std::perror("throughput_driver: sender socket");
        if (fd >= 0) close(fd);
        return 0;
    }
    std::atomic<std::uint64_t> total{0};
    std::vector<std::thread> senders;
    const double share = rate / threads;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&, t] {
            constexpr unsigned batch = 64;
            std::uint8_t messages[batch][messageSize];
            iovec pieces[batch];
            mmsghdr headers[batch];
            std::memset(headers, 0, sizeof headers);
            for (unsigned i = 0; i < batch; ++i) {
                pieces[i] = {messages[i], messageSize};
                headers[i].msg_hdr.msg_iov = &pieces[i];
                headers[i].msg_hdr.msg_iovlen = 1;
            }
            // The threads start a little apart, so that their batches interleave.
            const Clock::time_point begin = start + std::chrono::microseconds(static_cast<int>(1e6 / share * t / threads));
            std::this_thread::sleep_until(begin);
            std::uint64_t sent = 0;
            for (;;) {
                const Clock::time_point now = Clock::now();
                if (now >= end) break;
                const auto due = static_cast<std::uint64_t>(Seconds(now - begin) * share);
                if (due <= sent) {
                    const auto next = begin + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(static_cast<double>(sent + 1) / share));
                    std::this_thread::sleep_until(std::min(next, end));
                    continue;
                }
                const unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(due - sent, batch));
                for (unsigned i = 0; i < n; ++i) WriteMessage(messages[i], static_cast<std::uint32_t>(sent + i));
                const int took = sendmmsg(fd, headers, n, 0);
                if (took > 0) sent += static_cast<unsigned>(took);
            }
            total += sent;
        });
    }
    for (std::thread& s : senders) s.join();
    close(fd);
    return total;
}

// ---- One step

struct Step {
    double asked = 0;
    std::uint64_t sent = 0;
    double seconds = 0;
    std::uint64_t received = 0;
    std::uint64_t drops = 0;
    double idlePercent = NAN;      // of one core, before the sender started
    double cpuPercent = NAN;       // of one core, over the sending time
    std::vector<double> slices;    // CPU per slice, % of a core
    bool reported = false;
    bool senderShort = false;

    std::int64_t Lost() const { return static_cast<std::int64_t>(sent) - static_cast<std::int64_t>(received); }
    double Achieved() const { return seconds > 0 ? static_cast<double>(sent) / seconds : 0; }
    // A loss counts at the rate sent; a step without loss at a rate the sender fell short of
    // shows only that the receiver takes what the sender reached.
    bool Lossless() const { return reported && !senderShort && Lost() <= 0; }
    bool LostSome() const { return reported && Lost() > 0; }
    const char* Verdict() const {
        if (!reported) return "no-report";
        if (LostSome()) return "lost";
        return senderShort ? "sender-short" : "lossless";
    }
};

std::optional<Step> RunStep(const Options& o, double rate, double seconds, double slice, double idle, int number) {
    const std::uint16_t port = FreePort();
    Receiver receiver(o, port, o.caseName + "-" + std::to_string(o.run) + "-" + std::to_string(number));
    if (receiver.Pid() <= 0) {
        std::fprintf(stderr, "throughput_driver: cannot start %s\n", receiver.CommandLine().c_str());
        return std::nullopt;
    }
    // Ready once its socket is bound; a little more for it to set its queue and settle.
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
    while (!ReadSocketState(port).found) {
        if (!receiver.Running() || Clock::now() > giveUp) {
            receiver.Stop();
            std::fprintf(stderr, "throughput_driver: %s did not bind 127.0.0.1:%u\n%s", receiver.CommandLine().c_str(),
                         port, receiver.Errors().c_str());
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    Step step;
    step.asked = rate;
    if (idle > 0) {
        const double before = ProcessCpu(receiver.Pid());
        std::this_thread::sleep_for(std::chrono::duration<double>(idle));
        step.idlePercent = 100.0 * (ProcessCpu(receiver.Pid()) - before) / idle;
    }
    const std::uint64_t dropsBefore = ReadSocketState(port).drops;
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(2);
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::uint64_t sent = 0;
    std::thread sender([&] { sent = Send(port, rate, o.threads, start, end); });

    std::this_thread::sleep_until(start);
    const pid_t pid = receiver.Pid();
    const double cpuStart = ProcessCpu(pid);
    const Clock::time_point cpuFrom = Clock::now();
    if (slice > 0) {
        // Each slice over the time that really passed: this thread may wake late.
        double last = cpuStart;
        Clock::time_point lastAt = cpuFrom;
        for (int k = 1; start + std::chrono::duration<double>(slice * k) <= end + std::chrono::milliseconds(1); ++k) {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(slice * k)));
            const double now = ProcessCpu(pid);
            const Clock::time_point at = Clock::now();
            step.slices.push_back(100.0 * (now - last) / Seconds(at - lastAt));
            last = now;
            lastAt = at;
        }
    }
    std::this_thread::sleep_until(end);
    const double cpuEnd = ProcessCpu(pid);
    const double cpuSeconds = Seconds(Clock::now() - cpuFrom);
    sender.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(o.graceMs));
    const SocketState after = ReadSocketState(port);
    const bool clean = receiver.Running() && receiver.Stop();

    step.sent = sent;
    step.seconds = seconds;
    step.drops = after.drops - dropsBefore;
    step.cpuPercent = 100.0 * (cpuEnd - cpuStart) / cpuSeconds;
    step.senderShort = static_cast<double>(sent) < 0.97 * rate * seconds;
    const std::optional<std::uint64_t> count = receiver.Count(o.count);
    step.reported = clean && count.has_value();
    step.received = count.value_or(0);
    if (!step.reported)
        std::fprintf(stderr, "throughput_driver: %s %s\n%s", receiver.CommandLine().c_str(),
                     clean ? "reported no count" : "did not end cleanly on SIGTERM", receiver.Errors().c_str());
    return step;
}

std::string Number(double v, int decimals) {
    if (!std::isfinite(v)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

void WriteStep(const Options& o, const Step& s, const char* kind) {
    std::string slices;
    for (double v : s.slices) slices += (slices.empty() ? "" : ",") + Number(v, 3);
    char counts[256];
    std::snprintf(counts, sizeof counts, "%d\t%s\t%.0f\t%llu\t%.3f\t%llu\t%lld\t%llu", o.run, kind, s.asked,
                  static_cast<unsigned long long>(s.sent), s.seconds, static_cast<unsigned long long>(s.received),
                  static_cast<long long>(s.Lost()), static_cast<unsigned long long>(s.drops));
    // The label and the slices have no bound of length: the line is joined, not formatted.
    const std::string line = o.caseName + "\t" + o.label + "\t" + counts + "\t" + Number(s.cpuPercent, 3) + "\t" +
                             s.Verdict() + "\t" + (slices.empty() ? "-" : slices) + "\t" + Number(s.idlePercent, 3) +
                             "\n";
    if (o.stepsFile.empty()) {
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    } else {
        std::ofstream(o.stepsFile, std::ios::app) << line;
    }
    std::fprintf(stderr, "  %-14s %-6s %9.0f/s asked, %9.0f/s sent, %9llu taken, %7lld lost (%llu dropped by the kernel), CPU %s %%: %s\n",
                 o.caseName.c_str(), kind, s.asked, static_cast<double>(s.sent) / s.seconds,
                 static_cast<unsigned long long>(s.received), static_cast<long long>(s.Lost()),
                 static_cast<unsigned long long>(s.drops), Number(s.cpuPercent, 1).c_str(), s.Verdict());
}

// Rounds to 1,000 a second, which the noise between steps is well above.
double Round(double rate) { return std::max(1000.0, std::round(rate / 1000.0) * 1000.0); }

int Search(const Options& o) {
    int number = 0;
    struct Tried {
        double rate;
        bool lossless;
    };
    std::vector<Tried> tried;
    bool failed = false;
    // Runs a step and notes it; false when the receiver did not run or report (a failure), or
    // when a sender that fell short leaves nothing higher to learn.
    auto step = [&](double rate, double seconds, double slice, const char* kind) {
        std::optional<Step> s = RunStep(o, rate, seconds, slice, 0, ++number);
        if (s) WriteStep(o, *s, kind);
        if (!s || !s->reported) {
            failed = true;
            return false;
        }
        if (s->LostSome()) {
            tried.push_back({std::min(rate, Round(s->Achieved())), false});
            return true;
        }
        if (s->senderShort) {
            std::fprintf(stderr, "  %s: the sender reached only %.0f/s; the search ends there\n", o.caseName.c_str(),
                         s->Achieved());
            return false;
        }
        tried.push_back({rate, true});
        return true;
    };
    // The bracket: the lowest rate that lost, and the highest below it that took everything.
    double good = 0, bad = 0;
    auto bracket = [&] {
        bad = std::numeric_limits<double>::infinity();
        for (const Tried& t : tried)
            if (!t.lossless) bad = std::min(bad, t.rate);
        good = 0;
        for (const Tried& t : tried)
            if (t.lossless && t.rate < bad) good = std::max(good, t.rate);
    };
    auto passes = [&](double rate) {
        int n = 0;
        for (const Tried& t : tried) n += t.lossless && t.rate == rate;
        return n;
    };

    // A CPU step is the first rate tried; then doubling until a step loses.
    if (!step(o.cpuRate, o.seconds, o.noCpu ? 0 : o.cpuSlice, o.noCpu ? "search" : "cpu"))
        return failed || tried.empty() ? 1 : 0;
    for (double rate = o.low > 0 ? o.low : 4 * o.cpuRate; rate <= o.high; rate = Round(rate * 2)) {
        bracket();
        if (std::isfinite(bad)) break;
        if (!step(rate, o.seconds, 0, "search")) return failed ? 1 : 0;
    }
    // Halving the bracket; then the result once more, since a step may pass by luck: when the
    // confirmation loses, the bracket moves down and the halving goes on. Bounded in steps.
    for (int steps = 0; steps < 12; ++steps) {
        bracket();
        if (!std::isfinite(bad)) break;
        double rate = 0;
        const char* kind = "search";
        if (good == 0) {
            rate = Round(bad / 2);
            if (rate >= bad) break;
        } else if (bad / good > 1 + o.precision && Round(std::sqrt(good * bad)) > good &&
                   Round(std::sqrt(good * bad)) < bad) {
            rate = Round(std::sqrt(good * bad));
        } else if (passes(good) < 2) {
            rate = good;
            kind = "confirm";
        } else {
            break;
        }
        if (!step(rate, o.seconds, 0, kind)) break;
    }
    return failed ? 1 : 0;
}

// A CPU step of its own, the receiver's idle CPU measured first.
int Cpu(const Options& o) {
    std::optional<Step> s = RunStep(o, o.cpuRate, o.cpuSeconds, o.cpuSlice, o.idleSeconds, 0);
    if (!s) return 1;
    WriteStep(o, *s, "cpu");
    return s->reported ? 0 : 1;
}

int Once(const Options& o) {
    std::optional<Step> s = RunStep(o, o.onceRate, o.seconds, 0, 0, 1);
    if (!s) return 1;
    WriteStep(o, *s, "once");
    return s->reported && s->sent > 0 ? 0 : 1;
}

// Fills a socket with the readers' queue request to the brim and counts what it kept.
int QueueCapacity() {
    int receiver = socket(AF_INET, SOCK_DGRAM, 0), sender = socket(AF_INET, SOCK_DGRAM, 0);
    const int queue = udp::receiveQueueBytes;
    setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &queue, sizeof queue);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(receiver, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        connect(sender, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::perror("throughput_driver: queue capacity");
        return 1;
    }
    int granted = 0;
    socklen_t size = sizeof granted;
    getsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &granted, &size);
    std::uint8_t message[messageSize];
    WriteMessage(message, 0);
    int offered = 0;
    for (; offered < 100000; ++offered) {
        send(sender, message, sizeof message, 0);
        if (offered % 1000 == 999 && ReadSocketState(ntohs(address.sin_port)).drops > 0) break;
    }
    int kept = 0;
    std::uint8_t area[64];
    while (recv(receiver, area, sizeof area, MSG_DONTWAIT) >= 0) ++kept;
    std::printf("queue\tasked_bytes\t%d\tgranted_bytes\t%d\tdatagrams\t%d\n", queue, granted, kept);
    close(receiver);
    close(sender);
    return 0;
}

// ---- The report

struct Row {
    std::string caseName, label, kind, verdict;
    int run = 0;
    double asked = 0, sent = 0, seconds = 0, received = 0, lost = 0, drops = 0, cpu = NAN, idle = NAN;
    std::vector<double> slices;
};

std::vector<std::string> Split(const std::string& line, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, by)) parts.push_back(part);
    return parts;
}

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, v.size() - 1);
    return v[below] + (v[above] - v[below]) * (at - static_cast<double>(below));
}

std::string Thousands(double v) {
    if (!std::isfinite(v)) return "-";
    std::string digits = std::to_string(static_cast<long long>(std::llround(v)));
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

struct Figures {
    int runs = 0;
    double edge = NAN, edgeMin = NAN, edgeMax = NAN, firstLoss = NAN;
    bool senderLimited = false;
    double cpuRate = NAN, cpuLq = NAN, cpuMedian = NAN, cpuMin = NAN, cpuMax = NAN, idle = NAN, cpuBeyondIdle = NAN;
};

// One case's steps, of any number of runs: per run the highest rate taken without loss below
// every rate that lost (a confirmation that lost takes its rate back); across runs their
// median and range. The CPU comes from the CPU steps' slices, per 100,000 messages a second.
Figures Summarize(const std::vector<Row>& rows) {
    std::map<int, double> best, firstLoss;
    std::map<int, bool> limited;
    for (const Row& r : rows) {
        // A loss counts at the rate the sender reached, which may be below the rate asked.
        const double at = std::min(r.asked, r.seconds > 0 ? r.sent / r.seconds : r.asked);
        if (r.verdict == "lost" && (!firstLoss.count(r.run) || at < firstLoss[r.run])) firstLoss[r.run] = at;
        if (r.verdict == "sender-short") limited[r.run] = true;
        if (!best.count(r.run)) best[r.run] = 0;
    }
    for (const Row& r : rows)
        if ((r.verdict == "lossless" || r.verdict == "sender-short") && (!firstLoss.count(r.run) || r.asked < firstLoss[r.run]))
            best[r.run] = std::max(best[r.run], r.verdict == "lossless" ? r.asked : std::floor(r.sent / r.seconds));
    Figures f;
    std::vector<double> edges, losses, slices, idles;
    for (auto& [run, rate] : best) edges.push_back(rate);
    for (auto& [run, rate] : firstLoss) losses.push_back(rate);
    for (auto& [run, flag] : limited) f.senderLimited = f.senderLimited || flag;
    for (const Row& r : rows)
        if (r.kind == "cpu" && r.verdict == "lossless") {
            f.cpuRate = r.asked;
            slices.insert(slices.end(), r.slices.begin(), r.slices.end());
            if (std::isfinite(r.idle)) idles.push_back(r.idle);
        }
    f.runs = static_cast<int>(best.size());
    f.edge = Quantile(edges, 0.5);
    f.edgeMin = Quantile(edges, 0);
    f.edgeMax = Quantile(edges, 1);
    f.firstLoss = Quantile(losses, 0.5);
    const double per = std::isfinite(f.cpuRate) ? 100000.0 / f.cpuRate : NAN;
    f.cpuLq = Quantile(slices, 0.25) * per;
    f.cpuMedian = Quantile(slices, 0.5) * per;
    f.cpuMin = Quantile(slices, 0) * per;
    f.cpuMax = Quantile(slices, 1) * per;
    f.idle = Quantile(idles, 0.5);
    // What the messages cost beyond the frame loop's own waking and sleeping.
    f.cpuBeyondIdle = (Quantile(slices, 0.25) - f.idle) * per;
    return f;
}

int Report(const Options& o) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<Row>> byCase;
    for (const std::string& file : o.reports) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            const std::vector<std::string> f = Split(line, '\t');
            if (f.size() < 14 || f[0] == "case") continue;
            Row r;
            r.caseName = f[0];
            r.label = f[1];
            r.run = std::atoi(f[2].c_str());
            r.kind = f[3];
            r.asked = std::atof(f[4].c_str());
            r.sent = std::atof(f[5].c_str());
            r.seconds = std::atof(f[6].c_str());
            r.received = std::atof(f[7].c_str());
            r.lost = std::atof(f[8].c_str());
            r.drops = std::atof(f[9].c_str());
            r.cpu = f[10] == "-" ? NAN : std::atof(f[10].c_str());
            r.verdict = f[11];
            if (f[12] != "-")
                for (const std::string& v : Split(f[12], ',')) r.slices.push_back(std::atof(v.c_str()));
            r.idle = f[13] == "-" ? NAN : std::atof(f[13].c_str());
            if (!byCase.count(r.caseName)) order.push_back(r.caseName);
            byCase[r.caseName].push_back(r);
        }
    }
    if (o.markdown) {
        std::printf("| Receiver | Highest rate without loss (/s) | Runs: lowest to highest | First loss (/s) "
                    "| CPU per 100,000/s (%% of a core): lower quartile | median | lowest to highest | Idle (%% of a core) "
                    "| CPU per 100,000/s beyond idle |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|\n");
    } else {
        std::printf("case\tlabel\truns\tlossless_rate\tlossless_min\tlossless_max\tfirst_loss\tsender_limited\tcpu_rate"
                    "\tcpu_per_100k_lq\tcpu_per_100k_median\tcpu_per_100k_min\tcpu_per_100k_max\tidle_percent\tcpu_per_100k_beyond_idle\n");
    }
    for (const std::string& name : order) {
        const Figures f = Summarize(byCase[name]);
        const std::string label = byCase[name][0].label.empty() ? name : byCase[name][0].label;
        if (o.markdown) {
            const std::string edge = (f.senderLimited ? "at least " : "") + Thousands(f.edge);
            std::printf("| %s | %s | %s to %s | %s | %s | %s | %s to %s | %s | %s |\n", label.c_str(), edge.c_str(),
                        Thousands(f.edgeMin).c_str(), Thousands(f.edgeMax).c_str(), Thousands(f.firstLoss).c_str(),
                        Number(f.cpuLq, 1).c_str(), Number(f.cpuMedian, 1).c_str(), Number(f.cpuMin, 1).c_str(),
                        Number(f.cpuMax, 1).c_str(), Number(f.idle, 2).c_str(), Number(f.cpuBeyondIdle, 1).c_str());
        } else {
            std::printf("%s\t%s\t%d\t%.0f\t%.0f\t%.0f\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", name.c_str(), label.c_str(),
                        f.runs, f.edge, f.edgeMin, f.edgeMax, Number(f.firstLoss, 0).c_str(),
                        f.senderLimited ? "yes" : "no", Number(f.cpuRate, 0).c_str(), Number(f.cpuLq, 2).c_str(),
                        Number(f.cpuMedian, 2).c_str(), Number(f.cpuMin, 2).c_str(), Number(f.cpuMax, 2).c_str(),
                        Number(f.idle, 3).c_str(), Number(f.cpuBeyondIdle, 2).c_str());
        }
    }
    return 0;
}

// ---- The command line

bool ParseOptions(int argc, char** argv, Options& o) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--") {
            for (++i; i < argc; ++i) o.receiver.push_back(argv[i]);
            break;
        }
        if (name == "--search") { o.mode = "search"; continue; }
        if (name == "--cpu") { o.mode = "cpu"; continue; }
        if (name == "--queue-capacity") { o.mode = "queue"; continue; }
        if (name == "--markdown") { o.markdown = true; continue; }
        if (name == "--no-cpu") { o.noCpu = true; continue; }
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--case") o.caseName = value;
        else if (name == "--label") o.label = value;
        else if (name == "--count") o.count = value;
        else if (name == "--steps") o.stepsFile = value;
        else if (name == "--work") o.work = value;
        else if (name == "--run") o.run = std::atoi(value.c_str());
        else if (name == "--seconds") o.seconds = std::atof(value.c_str());
        else if (name == "--threads") o.threads = std::atoi(value.c_str());
        else if (name == "--grace-ms") o.graceMs = std::atoi(value.c_str());
        else if (name == "--low") o.low = std::atof(value.c_str());
        else if (name == "--high") o.high = std::atof(value.c_str());
        else if (name == "--precision") o.precision = std::atof(value.c_str());
        else if (name == "--cpu-rate") o.cpuRate = std::atof(value.c_str());
        else if (name == "--cpu-seconds") o.cpuSeconds = std::atof(value.c_str());
        else if (name == "--cpu-slice") o.cpuSlice = std::atof(value.c_str());
        else if (name == "--idle-seconds") o.idleSeconds = std::atof(value.c_str());
        else if (name == "--once") { o.mode = "once"; o.onceRate = std::atof(value.c_str()); }
        else if (name == "--report") { o.mode = "report"; o.reports.push_back(value); }
        else return false;
    }
    if (o.mode == "report" || o.mode == "queue") return true;
    const bool countOk = o.count == "received" || (o.count.rfind("status:", 0) == 0 && o.count.size() > 7);
    return !o.caseName.empty() && !o.receiver.empty() && countOk && o.seconds > 0 && o.threads > 0 && o.threads <= 64 &&
           o.graceMs >= 0 && o.high > 0 && o.precision > 0 && o.cpuRate > 0 && o.cpuSeconds > 0 && o.cpuSlice > 0 &&
           o.idleSeconds >= 0 &&
           (o.mode != "once" || o.onceRate > 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--header") {
        std::printf("%s\n", stepHeader);
        return 0;
    }
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: throughput_driver --case NAME [--label TEXT] [--count received|status:NAME] [--search | --cpu | --once RATE]\n"
                     "         [--seconds S] [--threads T] [--grace-ms M] [--low R] [--high R] [--precision P]\n"
                     "         [--cpu-rate R] [--cpu-seconds S] [--cpu-slice S] [--idle-seconds S] [--no-cpu] [--steps FILE] [--work DIR] [--run N]\n"
                     "         -- RECEIVER [ARGS...]   (@PORT@ in ARGS: the port it listens on)\n"
                     "       throughput_driver [--markdown] --report STEPS.tsv [--report MORE.tsv ...]\n"
                     "       throughput_driver --queue-capacity | --header\n");
        return 2;
    }
    // A receiver that stopped reading must not end the driver on a broken pipe.
    signal(SIGPIPE, SIG_IGN);
    if (o.mode == "report") return Report(o);
    if (o.mode == "queue") return QueueCapacity();
    if (o.mode == "once") return Once(o);
    if (o.mode == "cpu") return Cpu(o);
    return Search(o);
}
