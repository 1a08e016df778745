#pragma once
// What a UDP channel holds of Windows Sockets, shared by the member-wise copies the host may
// make of it: each socket is closed once and each start-up cleaned up once, by whichever copy
// lets go of it last.
#include "frame/shared_hold.h"
#include "socket_layer.h"

namespace udp {

struct SocketTraits {
    using Handle = SOCKET;
    static Handle Invalid() { return INVALID_SOCKET; }
    static void Release(Handle s) { udp::closesocket(s); }
};

// A successful WSAStartup; its release is the matching WSACleanup.
struct StartupTraits {
    using Handle = bool;
    static Handle Invalid() { return false; }
    static void Release(Handle) { udp::WSACleanup(); }
};

using SocketHold = frame::SharedHold<SocketTraits>;
using StartupHold = frame::SharedHold<StartupTraits>;

}  // namespace udp
