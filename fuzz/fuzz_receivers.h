#pragma once
// A receiving channel listening on loopback and a peer that sends it each fuzz input as one
// datagram: the channel's real socket path, set-up, receive and decode, on every input.
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/support/socket_seam.h"
#include "tests/support/udp_peer.h"
#include "udp/receive_endpoint.h"

namespace fuzzing {

template <typename Reader>
struct ListeningGraph {
    std::unique_ptr<Reader> channel = MakeChannel<Reader>();
    host::TextChannel ip{"127.0.0.1"};
    host::ValueChannel port;
    host::ValueChannel mode;
    host::TextChannel senderIp;
    host::ValueChannel senderPort;
    testing_support::UdpPeer peer;
    SOCKET socket = INVALID_SOCKET;

    // Binds a free port; gives up (the fuzz run cannot go on) when that fails twice. A channel
    // whose bind failed stays failed, so the second try is a fresh one with the same children.
    void Listen() {
        host::LinkChild(*channel, udp::localIpSlot, &ip);
        host::LinkChild(*channel, udp::localPortSlot, &port);
        host::LinkChild(*channel, udp::decodeModeSlot, &mode);
        host::LinkChild(*channel, udp::senderIpSlot, &senderIp);
        host::LinkChild(*channel, udp::senderPortSlot, &senderPort);
        for (int attempt = 0; attempt < 2; ++attempt) {
            port.SetFloat(testing_support::FreeUdpPort());
            if (channel->GetFloat() == 0.0f) {
                socket = udp::seam::NewestSocket();
                return;
            }
            auto fresh = MakeChannel<Reader>();
            for (std::int32_t slot = 0; slot < host::GetSlotCount(*channel); ++slot)
                for (std::int32_t n = 0; n < host::GetLinkCount(*channel, slot); ++n)
                    host::LinkChild(*fresh, slot, channel->GetChildFromLinkPosition(slot, n));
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
