// Windows Sockets itself, through the socket layer, where Wine and Windows part: what the
// receive endpoint meets after a datagram of its own socket was refused.
#include <gtest/gtest.h>

#include "tests/support/platform.h"
#include "tests/support/socket_seam.h"
#include "tests/support/udp_peer.h"
#include "udp/socket_layer.h"

namespace {

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = udp::htons(port);
    a.sin_addr.s_addr = static_cast<std::uint32_t>(udp::inet_addr("127.0.0.1"));
    return a;
}

TEST(WindowsSockets, ARefusedDatagramIsReportedAtTheNextReceiveOnlyByWindows) {
    WSADATA data{};
    ASSERT_EQ(udp::WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET s = udp::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in local = Loopback(0);
    ASSERT_EQ(udp::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    unsigned long on = 1;
    ASSERT_EQ(udp::ioctlsocket(s, FIONBIO, &on), 0);

    // A port nobody listens on: the platform hears back that the datagram was refused.
    sockaddr_in closed = Loopback(testing_support::FreeUdpPort());
    ASSERT_EQ(udp::sendto(s, "x", 1, 0, reinterpret_cast<sockaddr*>(&closed), sizeof closed), 1);
    udp::Sleep(50);
    char area[1518];
    sockaddr_in from{};
    int fromLength = sizeof from;
    EXPECT_EQ(udp::recvfrom(s, area, sizeof area, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), SOCKET_ERROR);
    // Windows reports the refusal as 10054 on the next receive; Wine keeps it to itself and the
    // receive finds nothing waiting (10035). The receive endpoint takes both as "nothing arrived".
    EXPECT_EQ(udp::WSAGetLastError(), testing_support::UnderWine() ? WSAEWOULDBLOCK : WSAECONNRESET);

    EXPECT_EQ(udp::closesocket(s), 0);
    EXPECT_EQ(udp::WSACleanup(), 0);
}

}  // namespace
