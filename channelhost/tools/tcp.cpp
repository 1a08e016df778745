/*
 * Carries OSC packets over TCP, with a listener that reads many streams and a sender that keeps
 * one connection. On each Receive the listener polls its sockets, passes what came through each
 * connection's StreamReader and returns the packets completed, whose bytes it holds until the next
 * Receive; problems gather as notices to be fetched with TakeNotices. The sender frames a batch
 * into one buffer, writes it out and, after a failure, closes the connection and opens a new one
 * on a later Send. Sockets are non-blocking, and the waiting is done in poll with a time limit.
 */
#include "channelhost/tools/tcp.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace channelhost::tools {

namespace {

// The monotonic clock, because the values are subtracted to space out connection attempts and a
// wall clock set back would hold them up.
std::int64_t MonotonicNow() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A stream's bytes read in one go at most.
constexpr std::size_t readBytes = 65536;
// How long a connection or a stalled write may take before it counts as failed.
constexpr int connectMilliseconds = 3000;
constexpr int writeMilliseconds = 1000;
constexpr std::int64_t reconnectNanoseconds = 1000000000;

// Handed to BindListeningSocket instead of being called on the descriptor it returns, since the
// option has no effect on a bind already made.
void PrepareTcpListener(int fd) {
    const int on = 1;
    // A tool started again at once takes its port again, its last connections' time-outs aside.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

SocketAddress LocalEnd(int fd) {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return {};
    return SocketAddress(reinterpret_cast<const sockaddr*>(&a), length);
}

}  // namespace

// Owns its descriptor: erasing a connection from the list closes the socket. The reader lives here
// because each stream has its own framing and its own unfinished packet.
struct TcpListener::Connection {
    int fd = -1;
    SocketAddress from;
    SocketAddress to;
    StreamReader reader{maxUdpPayload};
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
};

TcpListener::TcpListener(std::uint16_t port, const ListenOptions& options) {
    SocketAddress local;
    if (!options.bind.empty()) {
        local = SocketAddress::Numeric(options.bind, port);
        if (local.Family() == 0)
            throw ToolError("--bind is a local IPv4 or IPv6 address such as 127.0.0.1 or ::1, not \"" + options.bind + "\"", 2);
    }
    where_ = "TCP port " + std::to_string(port) + (options.bind.empty() ? "" : " of " + options.bind);
    SocketAddress bound;
    fd_ = BindListeningSocket(SOCK_STREAM, port, local, false, where_, bound, PrepareTcpListener);
    if (::listen(fd_, 16) != 0) {
        // The text is made before close, which may change errno. Closing by hand is needed because
        // the destructor does not run for a constructor that throws.
        const std::string why = SystemError("cannot listen on " + where_);
        ::close(fd_);
        throw ToolError(why, 1);
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

TcpListener::~TcpListener() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> TcpListener::TakeNotices() {
    std::vector<std::string> taken;
    // Leaves notices_ empty, so each notice is handed out once.
    taken.swap(notices_);
    return taken;
}

void TcpListener::Accept() {
    // Takes all that wait, until accept4 finds none; the listening socket being non-blocking, that
    // last call returns instead of hanging.
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // none waiting, or the peer gave up before it was taken
        const SocketAddress from(reinterpret_cast<const sockaddr*>(&peer), length);
        // A connection too many is accepted and closed, not left waiting: left in the queue, it
        // would keep the listening socket readable and make each poll return at once.
        if (connections_.size() >= maxConnections) {
            ::close(fd);
            notices_.push_back("a connection from " + AddressText(from) + " is closed: " +
                               std::to_string(maxConnections) + " streams are open already");
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->from = from;
        c->to = LocalEnd(fd);
        connections_.push_back(std::move(c));
    }
}

// Reads once, so that a busy stream cannot hold up the others; what is left makes the next poll
// return again. False tells Receive to drop the connection.
bool TcpListener::ReadFrom(Connection& c) {
    std::uint8_t area[readBytes];
    const ssize_t n = ::recv(c.fd, area, sizeof area, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    const std::string who = "the stream from " + AddressText(c.from) + ": ";
    const auto notice = [&](const std::string& what) { notices_.push_back(who + what); };
    // 0 is the peer closing in the ordinary way, so it has no notice of its own; End adds one if a
    // packet was cut short.
    if (n <= 0) {
        if (n < 0) notice(std::strerror(errno));
        c.reader.End(notice);
        return false;
    }
    timespec arrival{};
    // One wall-clock time for the whole read: packets completed by the same bytes share it, even
    // one that began in an earlier read.
    clock_gettime(CLOCK_REALTIME, &arrival);
    c.reader.Feed(
        area, static_cast<std::size_t>(n),
        [&](const std::uint8_t* data, std::size_t size) {
            // Copied because the reader clears its buffer after this handler returns. The data
            // pointer is not set here but in Receive, once store_ has stopped growing. The two
            // lists grow together, so packet i has its bytes in store_[i].
            store_.emplace_back(data, data + size);
            ReceivedPacket p;
            p.size = size;
            p.from = c.from;
            p.to = c.to;
            p.arrival = arrival;
            packets_.push_back(p);
        },
        notice);
    return !c.reader.Broken();
}

std::size_t TcpListener::Receive(int timeoutMilliseconds) {
    store_.clear();
    packets_.clear();
    std::vector<pollfd> waiting;
    waiting.push_back({fd_, POLLIN, 0});
    for (const auto& c : connections_) waiting.push_back({c->fd, POLLIN, 0});
    // Time-out and failed poll both give 0, and so does a call that brought just a new connection
    // or part of a packet: 0 does not mean that nothing happened.
    if (::poll(waiting.data(), waiting.size(), timeoutMilliseconds) <= 0) return 0;
    // The streams read in this call, then those that connected (read from the next call on).
    for (std::size_t i = connections_.size(); i-- > 0;) {
        // Slot 0 is the listening socket, so connection i is at i + 1. The loop runs backwards so
        // that an erase shifts connections already dealt with, and Accept comes after it because
        // new connections have no slot in waiting. Any event counts, since recv turns a hang-up or
        // an error into the end of the stream.
        if (waiting[i + 1].revents == 0) continue;
        if (!ReadFrom(*connections_[i])) connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (waiting[0].revents != 0) Accept();
    // The packets' bytes stay where they are from here to the next call.
    for (std::size_t i = 0; i < packets_.size(); ++i) packets_[i].data = store_[i].data();
    return packets_.size();
}

TcpSender::TcpSender(const SocketAddress& to, Framing framing) : to_(to), framing_(framing) {
    // A peer that cannot be reached at the start is an error for the caller; once this has
    // succeeded, Send counts failures instead of throwing.
    const std::string why = Open();
    if (!why.empty()) throw ToolError("cannot connect to " + Describe() + ": " + why, 1);
}

TcpSender::~TcpSender() {
    if (fd_ >= 0) {
        // What was written reaches the peer before the stream ends.
        ::shutdown(fd_, SHUT_WR);
        ::close(fd_);
    }
}

std::string TcpSender::Describe() const {
    return std::string(framing_ == Framing::slip ? "osc.slip://" : "osc.tcp://") + AddressText(to_) + "/";
}

std::string TcpSender::Open() {
    // Noted before the attempt, so that one that fails also counts towards the pause between
    // attempts. Returns the reason for a failure or an empty string, and sets fd_ on success
    // alone.
    lastAttempt_ = MonotonicNow();
    const int fd = ::socket(to_.Family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::strerror(errno);
    // A non-blocking connect normally answers EINPROGRESS. The socket turns writable when the
    // attempt is over, whether it worked or not, and SO_ERROR then says which.
    if (::connect(fd, to_.Get(), to_.Length()) != 0 && errno != EINPROGRESS) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        return why;
    }
    pollfd waiting{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    if (::poll(&waiting, 1, connectMilliseconds) <= 0) {
        error = ETIMEDOUT;
    } else {
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    }
    if (error != 0) {
        ::close(fd);
        return std::strerror(error);
    }
    // Each packet leaves at once: OSC is control data, not a bulk stream.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fd_ = fd;
    return "";
}

void TcpSender::Send(const PacketView* packets, std::size_t count, SendCounts& counts) {
    // A connection that had been up for a second or more is tried again on the next Send. Until an
    // attempt succeeds, packets are counted as failed with the reason kept in closedWhy_, not
    // queued for later.
    if (fd_ < 0 && MonotonicNow() - lastAttempt_ >= reconnectNanoseconds) {
        const std::string why = Open();
        if (!why.empty()) closedWhy_ = "cannot connect: " + why;
    }
    if (fd_ < 0) {
        counts.failed += count;
        counts.lastError = closedWhy_;
        return;
    }
    framed_.clear();
    for (std::size_t i = 0; i < count; ++i) AppendFramed(framed_, packets[i].data, packets[i].size, framing_);
    std::size_t written = 0;
    while (written < framed_.size()) {
        // send may take part of the buffer, so written marks where to go on. MSG_NOSIGNAL turns a
        // peer that has gone into an EPIPE error; without it SIGPIPE would by default end the
        // process.
        const ssize_t n = ::send(fd_, framed_.data() + written, framed_.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waiting{fd_, POLLOUT, 0};
            // The limit is for each stall, not for the batch: once the socket takes bytes again,
            // the next stall gets its full second.
            if (::poll(&waiting, 1, writeMilliseconds) > 0) continue;
            errno = ETIMEDOUT;
        }
        // Part of a packet may have gone: the stream is of no more use.
        closedWhy_ = std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        // The batch counts as a whole: packets written before the failure are counted as failed
        // too, as there is no telling what reached the peer.
        counts.failed += count;
        counts.lastError = closedWhy_;
        return;
    }
    counts.sent += count;
}

}  // namespace channelhost::tools
