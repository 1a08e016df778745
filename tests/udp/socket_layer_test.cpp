// The socket layer on this platform: the Windows Sockets behaviour the channels rely on, on
// real loopback sockets, and the seam that makes any call fail.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

#include "tests/support/platform.h"
#include "tests/support/socket_seam.h"
#include "tests/udp/udp_rig.h"
#include "udp/socket_layer.h"

namespace {

using udp_testing::Bytes;
using udp_testing::Peer;

// One start-up and one bound, non-blocking socket on 127.0.0.1, released at the end.
class LayerSocket : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(udp::WSAStartup(MAKEWORD(2, 2), &data), 0);
        s = udp::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_NE(s, INVALID_SOCKET);
        port = udp_testing::FreePort();
        sockaddr_in local = udp_testing::Loopback(port);
        ASSERT_EQ(udp::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        unsigned long on = 1;
        ASSERT_EQ(udp::ioctlsocket(s, FIONBIO, &on), 0);
    }
    void TearDown() override {
        udp::seam::ClearFailures();
        if (udp::seam::IsOpen(s)) udp::closesocket(s);
        udp::WSACleanup();
    }

    // A receive into an area of `size` bytes; the byte count or SOCKET_ERROR.
    int Receive(std::vector<char>& area, sockaddr_in& from, int wait = udp_testing::deliveryTimeoutMilliseconds) {
        udp::seam::WaitReadable(s, wait);
        int fromLength = sizeof from;
        return udp::recvfrom(s, area.data(), static_cast<int>(area.size()), 0, reinterpret_cast<sockaddr*>(&from),
                             &fromLength);
    }

    WSADATA data{};
    SOCKET s = INVALID_SOCKET;
    std::uint16_t port = 0;
    Peer peer;
};

TEST_F(LayerSocket, NoDatagramWaitingIsWouldBlock) {
    std::vector<char> area(1518);
    sockaddr_in from{};
    int fromLength = sizeof from;
    EXPECT_EQ(udp::recvfrom(s, area.data(), 1518, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), SOCKET_ERROR);
    EXPECT_EQ(udp::WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(LayerSocket, DatagramFillingTheAreaExactlyArrivesWhole) {
    Bytes sent(1518);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(peer.SendTo(port, sent));
    std::vector<char> area(1518);
    sockaddr_in from{};
    ASSERT_EQ(Receive(area, from), 1518);
    EXPECT_EQ(std::memcmp(area.data(), sent.data(), sent.size()), 0);
}

TEST_F(LayerSocket, LongerDatagramFailsWithMessageSizeAndIsGone) {
    ASSERT_TRUE(peer.SendTo(port, Bytes(1519, 'x')));
    ASSERT_TRUE(peer.SendTo(port, udp_testing::BytesOf("next")));
    std::vector<char> area(1518);
    sockaddr_in from{};
    EXPECT_EQ(Receive(area, from), SOCKET_ERROR);
    EXPECT_EQ(udp::WSAGetLastError(), WSAEMSGSIZE);
    // It came from someone, and the receive says who, as Windows does.
    EXPECT_STREQ(udp::inet_ntoa(from.sin_addr), "127.0.0.1");
    EXPECT_EQ(udp::ntohs(from.sin_port), peer.Port());
    // Not cut and handed over later: the next receive is the next datagram.
    ASSERT_EQ(Receive(area, from), 4);
    EXPECT_EQ(std::string(area.data(), 4), "next");
}

TEST_F(LayerSocket, EmptyDatagramIsZeroBytesFromItsSender) {
    ASSERT_TRUE(peer.SendTo(port, Bytes{}));
    std::vector<char> area(1518);
    sockaddr_in from{};
    EXPECT_EQ(Receive(area, from), 0);
    EXPECT_STREQ(udp::inet_ntoa(from.sin_addr), "127.0.0.1");
    EXPECT_EQ(udp::ntohs(from.sin_port), peer.Port());
}

TEST_F(LayerSocket, SendToReachesThePeer) {
    sockaddr_in to = udp_testing::Loopback(peer.Port());
    const char bytes[] = "abc";
    EXPECT_EQ(udp::sendto(s, bytes, 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 3);
    Bytes received;
    ASSERT_TRUE(peer.Receive(received, udp_testing::deliveryTimeoutMilliseconds));
    EXPECT_EQ(received, udp_testing::BytesOf("abc"));
}

// What the seamed layer tells of a socket, which tests read instead of a channel's state: where
// it was bound (also when the bind failed), where its last datagram went, and whether it
// listens (open, bound, non-blocking). Taking note leaves the failed call's error as it was.
TEST_F(LayerSocket, TheSeamTellsWhereASocketBoundAndSentAndWhetherItListens) {
    EXPECT_TRUE(udp::seam::IsListening(s));
    udp::seam::AddressUse bound = udp::seam::LastBind();
    EXPECT_EQ(bound.socket, s);
    EXPECT_EQ(udp_testing::DottedIp(bound.ip), "127.0.0.1");
    EXPECT_EQ(bound.port, port);
    EXPECT_TRUE(bound.done);

    SOCKET taken = udp::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = udp_testing::Loopback(port);
    EXPECT_EQ(udp::bind(taken, reinterpret_cast<sockaddr*>(&local), sizeof local), SOCKET_ERROR);
    EXPECT_EQ(udp::WSAGetLastError(), WSAEADDRINUSE);
    bound = udp::seam::LastBind();
    EXPECT_EQ(bound.socket, taken);
    EXPECT_EQ(bound.port, port);
    EXPECT_FALSE(bound.done);
    EXPECT_FALSE(udp::seam::IsListening(taken));
    udp::closesocket(taken);

    SOCKET blocking = udp::socket(AF_INET, SOCK_DGRAM, 0);
    local = udp_testing::Loopback(udp_testing::FreePort());
    ASSERT_EQ(udp::bind(blocking, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    EXPECT_FALSE(udp::seam::IsListening(blocking)) << "bound but blocking";
    unsigned long on = 1;
    ASSERT_EQ(udp::ioctlsocket(blocking, FIONBIO, &on), 0);
    EXPECT_TRUE(udp::seam::IsListening(blocking));
    udp::closesocket(blocking);
    EXPECT_FALSE(udp::seam::IsListening(blocking)) << "closed";

    sockaddr_in to = udp_testing::Loopback(peer.Port());
    ASSERT_EQ(udp::sendto(s, "abc", 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 3);
    const udp::seam::AddressUse sent = udp::seam::LastSend();
    EXPECT_EQ(sent.socket, s);
    EXPECT_EQ(udp_testing::DottedIp(sent.ip), "127.0.0.1");
    EXPECT_EQ(sent.port, peer.Port());
    EXPECT_TRUE(sent.done);
}

TEST_F(LayerSocket, SecondBindOnTheSamePortIsAddressInUse) {
    SOCKET second = udp::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = udp_testing::Loopback(port);
    EXPECT_EQ(udp::bind(second, reinterpret_cast<sockaddr*>(&local), sizeof local), SOCKET_ERROR);
    EXPECT_EQ(udp::WSAGetLastError(), WSAEADDRINUSE);
    EXPECT_EQ(udp::closesocket(second), 0);
}

TEST_F(LayerSocket, LocalAddressesThatAreNotThisMachinesAreNotAvailable) {
    for (const char* text : {"192.0.2.1", "", "not an address"}) {
        SCOPED_TRACE(text);
        SOCKET other = udp::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = static_cast<std::uint32_t>(udp::inet_addr(text));
        if (testing_support::UnderWine()) {
            // Wine lets a datagram socket bind an address of no local interface, the no-address
            // value included; Windows refuses with 10049 as the POSIX layer does.
            EXPECT_EQ(udp::bind(other, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        } else {
            EXPECT_EQ(udp::bind(other, reinterpret_cast<sockaddr*>(&local), sizeof local), SOCKET_ERROR);
            EXPECT_EQ(udp::WSAGetLastError(), WSAEADDRNOTAVAIL);
        }
        udp::closesocket(other);
    }
}

TEST_F(LayerSocket, ClosedOrUnknownHandlesAreNotSockets) {
    const auto before = udp::seam::Snapshot();
    SOCKET other = udp::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(other, INVALID_SOCKET);
    EXPECT_TRUE(udp::seam::IsOpen(other));
    EXPECT_EQ(udp::closesocket(other), 0);
    EXPECT_FALSE(udp::seam::IsOpen(other));
    // Closed twice: refused, and never passed on to whatever the platform reuses the number for.
    EXPECT_EQ(udp::closesocket(other), SOCKET_ERROR);
    EXPECT_EQ(udp::WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(udp::closesocket(INVALID_SOCKET), SOCKET_ERROR);
    char byte = 0;
    sockaddr_in to = udp_testing::Loopback(peer.Port());
    EXPECT_EQ(udp::sendto(other, &byte, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), SOCKET_ERROR);
    EXPECT_EQ(udp::WSAGetLastError(), WSAENOTSOCK);
    const auto after = udp::seam::Snapshot();
    EXPECT_EQ(after.unknownCloses - before.unknownCloses, 2);
    EXPECT_EQ(after.socketsOpened - before.socketsOpened, 1);
    EXPECT_EQ(after.socketsClosed - before.socketsClosed, 1);
}

TEST_F(LayerSocket, OnlyNonBlockingModeIsUnderstood) {
    unsigned long value = 1;
    EXPECT_EQ(udp::ioctlsocket(s, 0x12345, &value), SOCKET_ERROR);
    // Wine answers an unknown command with 10045 (operation not supported), not 10022.
    EXPECT_EQ(udp::WSAGetLastError(), testing_support::UnderWine() ? WSAEOPNOTSUPP : WSAEINVAL);
}

// Each call the seam can fail: it fails once with the chosen error, without reaching the
// platform, and the next call works again.
struct PlannedFailureRow {
    const char* name;
    udp::seam::Call call;
    int error;
};
// Rows print as their names in test listings.
void PrintTo(const PlannedFailureRow& row, std::ostream* out) { *out << row.name; }

class PlannedFailures : public LayerSocket, public ::testing::WithParamInterface<PlannedFailureRow> {
protected:
    // Runs the call the row names; true when it failed.
    bool RunCall(udp::seam::Call call) {
        switch (call) {
        case udp::seam::Call::Startup: {
            WSADATA more{};
            int result = udp::WSAStartup(MAKEWORD(2, 2), &more);
            if (result == 0) udp::WSACleanup();
            return result != 0;
        }
        case udp::seam::Call::Cleanup: {
            WSADATA more{};
            udp::WSAStartup(MAKEWORD(2, 2), &more);
            bool failed = udp::WSACleanup() == SOCKET_ERROR;
            // A clean-up that failed on purpose left the start-up open; end it for real.
            if (failed) udp::WSACleanup();
            return failed;
        }
        case udp::seam::Call::Socket: {
            SOCKET other = udp::socket(AF_INET, SOCK_DGRAM, 0);
            if (other == INVALID_SOCKET) return true;
            udp::closesocket(other);
            return false;
        }
        case udp::seam::Call::Bind: {
            SOCKET other = udp::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in local = udp_testing::Loopback(0);
            bool failed = udp::bind(other, reinterpret_cast<sockaddr*>(&local), sizeof local) == SOCKET_ERROR;
            udp::closesocket(other);
            return failed;
        }
        case udp::seam::Call::NonBlocking: {
            unsigned long on = 1;
            return udp::ioctlsocket(s, FIONBIO, &on) == SOCKET_ERROR;
        }
        case udp::seam::Call::Receive: {
            // A datagram is waiting: a planned failure must not take it.
            peer.SendTo(port, udp_testing::BytesOf("kept"));
            std::vector<char> area(1518);
            sockaddr_in from{};
            return Receive(area, from) == SOCKET_ERROR;
        }
        case udp::seam::Call::Send: {
            sockaddr_in to = udp_testing::Loopback(peer.Port());
            return udp::sendto(s, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == SOCKET_ERROR;
        }
        case udp::seam::Call::Close: {
            SOCKET other = udp::socket(AF_INET, SOCK_DGRAM, 0);
            bool failed = udp::closesocket(other) == SOCKET_ERROR;
            if (failed) udp::closesocket(other);
            return failed;
        }
        case udp::seam::Call::SetOption: {
            const int queue = 65536;
            return udp::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&queue), sizeof queue) ==
                   SOCKET_ERROR;
        }
        default:
            // The calls without a failure value have no row.
            ADD_FAILURE() << "no call can fail as " << static_cast<int>(call);
            return false;
        }
    }
};

TEST_P(PlannedFailures, FailOnceWithTheChosenError) {
    const PlannedFailureRow& row = GetParam();
    const udp_testing::Holdings before;
    udp::seam::FailNext(row.call, row.error);
    EXPECT_TRUE(RunCall(row.call));
    EXPECT_EQ(udp::WSAGetLastError(), row.error);
    EXPECT_FALSE(RunCall(row.call)) << "the failure is planned once only";
    if (row.call == udp::seam::Call::Receive) {
        std::vector<char> area(1518);
        sockaddr_in from{};
        // Two datagrams were sent, one was taken: the planned failure left its datagram waiting.
        EXPECT_EQ(Receive(area, from), 4);
        EXPECT_EQ(Receive(area, from, 0), SOCKET_ERROR);
    }
    EXPECT_TRUE(udp_testing::Holdings() == before) << "nothing acquired by a failed call stays held";
}

INSTANTIATE_TEST_SUITE_P(
    EveryCall, PlannedFailures,
    ::testing::Values(PlannedFailureRow{"Startup", udp::seam::Call::Startup, WSASYSNOTREADY},
                      PlannedFailureRow{"Cleanup", udp::seam::Call::Cleanup, WSAENETDOWN},
                      PlannedFailureRow{"Socket", udp::seam::Call::Socket, WSAEMFILE},
                      PlannedFailureRow{"Bind", udp::seam::Call::Bind, WSAEACCES},
                      PlannedFailureRow{"NonBlocking", udp::seam::Call::NonBlocking, WSAEINVAL},
                      PlannedFailureRow{"Receive", udp::seam::Call::Receive, WSAENETDOWN},
                      PlannedFailureRow{"Send", udp::seam::Call::Send, WSAEHOSTUNREACH},
                      PlannedFailureRow{"Close", udp::seam::Call::Close, WSAENOTSOCK},
                      PlannedFailureRow{"SetOption", udp::seam::Call::SetOption, WSAENOPROTOOPT}),
    [](const ::testing::TestParamInfo<PlannedFailureRow>& info) { return std::string(info.param.name); });

TEST(SocketLayerStartups, EverySocketCallNeedsAnOpenStartup) {
    // Whatever other tests left open is theirs; this test needs none open to begin with.
    ASSERT_EQ(udp::seam::OpenStartups(), 0);
    EXPECT_EQ(udp::socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(udp::WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(udp::WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(udp::WSAGetLastError(), WSANOTINITIALISED);

    WSADATA first{}, second{};
    ASSERT_EQ(udp::WSAStartup(MAKEWORD(2, 2), &first), 0);
    ASSERT_EQ(udp::WSAStartup(MAKEWORD(2, 2), &second), 0);
    EXPECT_EQ(udp::seam::OpenStartups(), 2);
    EXPECT_EQ(udp::WSACleanup(), 0);
    // One start-up is still open: sockets can still be made.
    SOCKET s = udp::socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(udp::closesocket(s), 0);
    EXPECT_EQ(udp::WSACleanup(), 0);
    EXPECT_EQ(udp::seam::OpenStartups(), 0);
    EXPECT_EQ(udp::socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
}

TEST(SocketLayerStartups, GrantedVersionIsTheOneAskedForUpToTwoTwo) {
    struct Row {
        WORD asked;
        int result;
        WORD granted;
    };
    for (const Row& row : {Row{MAKEWORD(2, 2), 0, MAKEWORD(2, 2)}, Row{MAKEWORD(1, 1), 0, MAKEWORD(1, 1)},
                           Row{MAKEWORD(3, 0), 0, MAKEWORD(2, 2)}, Row{MAKEWORD(0, 9), WSAVERNOTSUPPORTED, 0}}) {
        SCOPED_TRACE(row.asked);
        WSADATA data{};
        int result = udp::WSAStartup(row.asked, &data);
        EXPECT_EQ(result, row.result);
        if (result != 0) continue;
        EXPECT_EQ(data.wVersion, row.granted);
        EXPECT_EQ(LOBYTE(data.wHighVersion), 2u);
        EXPECT_EQ(HIBYTE(data.wHighVersion), 2u);
        udp::WSACleanup();
    }
}

TEST(SocketLayerConversions, AddressesAndPortsInNetworkByteOrder) {
    // Network byte order: the first byte on the wire first in memory.
    const std::uint32_t loopback = static_cast<std::uint32_t>(udp::inet_addr("127.0.0.1"));
    const std::uint8_t loopbackBytes[] = {127, 0, 0, 1};
    EXPECT_EQ(std::memcmp(&loopback, loopbackBytes, 4), 0);
    EXPECT_EQ(udp::inet_addr("0.0.0.0"), 0u);
    EXPECT_EQ(udp::inet_addr("300.1.1.1"), INADDR_NONE);
    EXPECT_EQ(udp::inet_addr(""), INADDR_NONE);

    in_addr a{};
    const std::uint8_t addressBytes[] = {192, 168, 1, 20};
    std::memcpy(&a, addressBytes, 4);
    EXPECT_STREQ(udp::inet_ntoa(a), "192.168.1.20");

    const std::uint16_t port = udp::htons(0x1234);
    const std::uint8_t portBytes[] = {0x12, 0x34};
    EXPECT_EQ(std::memcmp(&port, portBytes, 2), 0);
    EXPECT_EQ(udp::ntohs(udp::htons(5000)), 5000);
}

TEST(SocketLayerSleep, WaitsAndIsCounted) {
    const auto before = udp::seam::Snapshot();
    udp::Sleep(20);
    const auto after = udp::seam::Snapshot();
    EXPECT_EQ(after.sleeps - before.sleeps, 1);
    EXPECT_EQ(after.sleptMilliseconds - before.sleptMilliseconds, 20);
}

}  // namespace
