#pragma once
// A receiving channel listening on loopback and a peer that sends it each fuzz input as one
// datagram: the channel's real socket path, set-up, receive and decode, on every input.
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "host/data_channels.h"
#include "tests/support/udp_peer.h"
#include "udp/socket_seam.h"

namespace fuzzing {

template <typename Reader>
struct ListeningGraph {
    std::unique_ptr<Reader> channel = MakeChannel<Reader>();
    A3d_TextChannel ip{"127.0.0.1"};
    A3d_ValueChannel port;
    A3d_ValueChannel mode;
    A3d_TextChannel senderIp;
    A3d_ValueChannel senderPort;
    testing_support::UdpPeer peer;
    SOCKET socket = INVALID_SOCKET;

    // Binds a free port; gives up (the fuzz run cannot go on) when that fails twice. A channel
    // whose bind failed stays failed, so the second try is a fresh one with the same children.
    void Listen() {
        channel->LinkChild(0, &ip);
        channel->LinkChild(1, &port);
        channel->LinkChild(2, &mode);
        channel->LinkChild(8, &senderIp);
        channel->LinkChild(9, &senderPort);
        for (int attempt = 0; attempt < 2; ++attempt) {
            port.SetFloat(testing_support::FreeUdpPort());
            if (channel->GetFloat() == 0.0f) {
                socket = udp::seam::NewestSocket();
                return;
            }
            auto fresh = MakeChannel<Reader>();
            for (std::int32_t slot = 0; slot < channel->GetSlotCount(); ++slot)
                for (std::int32_t n = 0; n < channel->GetLinkCount(slot); ++n)
                    fresh->LinkChild(slot, channel->GetChildFromLinkPosition(slot, n));
            channel = std::move(fresh);
        }
        Fail("cannot bind a loopback port");
    }

    // Sends `data` and evaluates the channel once it is waiting there; false when the datagram
    // could not be sent or did not arrive (nothing is then evaluated).
    bool Deliver(const std::uint8_t* data, std::size_t size, float& status) {
        senderPort.SetFloat(-1);
        if (!peer.SendTo(static_cast<std::uint16_t>(port.GetFloat()), data, size)) return false;
        if (!udp::seam::WaitReadable(socket, 1000)) return false;
        status = channel->GetFloat();
        return true;
    }
};

}  // namespace fuzzing
