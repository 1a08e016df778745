// Resources come back: every channel constructed, evaluated, copied, assigned and destroyed many
// times, with binds that fail and socket calls made to fail, leaves the process with the
// descriptors and Windows Sockets start-ups it had, every socket closed exactly once and no
// texture left locked.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <dirent.h>
#endif

#include <memory>
#include <string>
#include <vector>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "osc/packetsmith.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/channels.h"
#include "tests/support/decoding_graph.h"
#include "tests/support/socket_seam.h"
#include "tests/support/udp_peer.h"
#include "texture/dotdabber.h"
#include "udp/harkport.h"
#include "udp/portcatch.h"
#include "udp/portfling.h"

using namespace reliability;
using testing_support::MakeChannel;
using udp::seam::Call;

namespace {

#if defined(_WIN32)
// Windows has no descriptor count that Wine reports (its GetProcessHandleCount gives 0): there
// the layer's own counts of sockets and start-ups stand alone.
constexpr bool descriptorsCounted = false;
int OpenDescriptors() { return 0; }
#else
constexpr bool descriptorsCounted = true;
int OpenDescriptors() {
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++count;
        closedir(d);
    }
    return count;
}
#endif

// What the process holds, taken before and compared after.
struct Holdings {
    int descriptors;
    std::int64_t startups;
    std::int64_t sockets;
    udp::seam::Counts counts;

    static Holdings Now() {
        return {OpenDescriptors(), udp::seam::OpenStartups(), udp::seam::OpenSockets(), udp::seam::Snapshot()};
    }
};

class ResourcesReturn : public ::testing::Test {
protected:
    void SetUp() override {
        udp::seam::ClearFailures();
        before = Holdings::Now();
    }
    void TearDown() override {
        udp::seam::ClearFailures();
        const Holdings after = Holdings::Now();
        if (descriptorsCounted) {
            EXPECT_EQ(after.descriptors, before.descriptors) << "descriptors left open";
        }
        EXPECT_EQ(after.startups, before.startups) << "start-ups not cleaned up";
        EXPECT_EQ(after.sockets, before.sockets) << "sockets not closed";
        EXPECT_EQ(after.counts.socketsOpened - before.counts.socketsOpened,
                  after.counts.socketsClosed - before.counts.socketsClosed)
            << "each socket made is closed once";
        EXPECT_EQ(after.counts.startups - before.counts.startups, after.counts.cleanups - before.counts.cleanups);
        EXPECT_EQ(after.counts.unknownCloses, before.counts.unknownCloses) << "a close of a handle not open";
    }

    Holdings before{};
    CountingSink sink;
};

// A receiver with its inputs and outputs, on a port picked free (or given).
template <typename Reader>
struct Receiver {
    explicit Receiver(std::uint16_t portNumber = testing_support::FreeUdpPort())
        : channel(MakeChannel<Reader>()), ip("127.0.0.1"), port(portNumber) {
        host::LinkChild(*channel, udp::localIpSlot, &ip);
        host::LinkChild(*channel, udp::localPortSlot, &port);
        host::LinkChild(*channel, udp::textSlot, &text);
        host::LinkChild(*channel, udp::senderPortSlot, &senderPort);
    }
    ~Receiver() { channel.reset(); }
    std::unique_ptr<Reader> channel;
    host::TextChannel ip;
    host::ValueChannel port;
    host::TextChannel text;
    host::ValueChannel senderPort;
};

// One life of a receiver: evaluated, fed, copied, assigned over another live one, destroyed.
template <typename Reader>
void ReceiverLife(testing_support::UdpPeer& peer, int datagrams) {
    Receiver<Reader> r;
    r.channel->GetFloat();
    for (int i = 0; i < datagrams; ++i) {
        ASSERT_TRUE(peer.SendTo(static_cast<std::uint16_t>(r.port.GetFloat()), Message("/a", "f", {OscFloat(1)})));
        udp::seam::WaitReadable(udp::seam::NewestSocket(), 1000);
        r.channel->GetFloat();
    }
    // A copy shares what the original holds; both die, and the socket is closed once.
    auto copy = std::make_unique<Reader>(*r.channel);
    copy->GetFloat();
    // Assigning over a channel that holds a socket of its own lets that one go.
    Receiver<Reader> other;
    other.channel->GetFloat();
    *other.channel = *r.channel;
    other.channel->GetFloat();
    copy.reset();
    // A copy of a channel never evaluated holds nothing.
    Reader fresh;
    Reader freshCopy(fresh);
    (void)freshCopy;
}

TEST_F(ResourcesReturn, ReceiversLiveAndDieManyTimes) {
    testing_support::UdpPeer peer;
    ASSERT_TRUE(peer.Ok());
    for (int i = 0; i < 100; ++i) {
        ReceiverLife<Portcatch>(peer, i % 3);
        ReceiverLife<Harkport>(peer, i % 3);
    }
}

// Each failure a receiver can meet, injected at the layer, then the channel copied and ended.
TEST_F(ResourcesReturn, ReceiversWithEveryFailure) {
    struct Case {
        Call call;
        int error;
        const char* name;
    };
    const Case cases[] = {
        {Call::Startup, 10091, "start-up"},   {Call::Socket, 10024, "socket"},
        {Call::Bind, 10048, "bind"},          {Call::NonBlocking, 10022, "non-blocking"},
        {Call::Receive, 10050, "receive"},
    };
    // (A close made to fail never reaches the platform, so it would leave the socket open by
    // the test's own doing; it is not among the cases.)
    testing_support::UdpPeer peer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 2; ++round) {
            Receiver<Portcatch> catcher;
            Receiver<Harkport> hark;
            if (c.call == Call::Receive) {
                catcher.channel->GetFloat();
                hark.channel->GetFloat();
                udp::seam::FailNext(c.call, c.error, 2);
            } else {
                udp::seam::FailNext(c.call, c.error, 2);
            }
            for (int i = 0; i < 3; ++i) {
                catcher.channel->GetFloat();
                hark.channel->GetFloat();
            }
            udp::seam::ClearFailures();
            Portcatch copy(*catcher.channel);
            Harkport hcopy(*hark.channel);
            copy.GetFloat();
            hcopy.GetFloat();
        }
    }
}

TEST_F(ResourcesReturn, ReceiversWhosePortIsTaken) {
    testing_support::UdpPeer holder;
    for (int i = 0; i < 2; ++i) {
        Receiver<Portcatch> catcher(holder.Port());
        EXPECT_EQ(catcher.channel->GetFloat(), -10048.0f);
        Receiver<Harkport> hark(holder.Port());
        EXPECT_EQ(hark.channel->GetFloat(), -10048.0f);
        Portcatch copy(*catcher.channel);
        EXPECT_EQ(copy.GetFloat(), -10048.0f);
    }
}

// A datagram too long for the area is refused and the channel goes on listening; a receive
// failure of any other kind closes the socket and leaves the start-up held until the end.
TEST_F(ResourcesReturn, ReceiverRefusingOrFailingAReceive) {
    testing_support::UdpPeer peer;
    for (int i = 0; i < 10; ++i) {
        Receiver<Portcatch> r;
        r.channel->GetFloat();
        const SOCKET s = udp::seam::NewestSocket();
        ASSERT_TRUE(peer.SendTo(static_cast<std::uint16_t>(r.port.GetFloat()), Bytes(1519, 1)));
        udp::seam::WaitReadable(s, 1000);
        EXPECT_EQ(r.channel->GetFloat(), -10040.0f);
        EXPECT_TRUE(udp::seam::IsOpen(s));
        udp::seam::FailNext(Call::Receive, 10050);
        EXPECT_EQ(r.channel->GetFloat(), -10050.0f);
        EXPECT_FALSE(udp::seam::IsOpen(s));
        Portcatch copy(*r.channel);
        EXPECT_EQ(copy.GetFloat(), -10050.0f);
        EXPECT_EQ(udp::seam::OpenStartups() - before.startups, 1);
    }
}

TEST_F(ResourcesReturn, SenderLivesAndDiesManyTimes) {
    testing_support::UdpPeer target;
    for (int i = 0; i < 200; ++i) {
        auto fling = MakeChannel<Portfling>();
        host::ValueChannel port(target.Port());
        host::TextChannel text("hello");
        host::LinkChild(*fling, Portfling::remotePortSlot, &port);
        host::LinkChild(*fling, Portfling::textSlot, &text);
        for (int k = 0; k < i % 4; ++k) EXPECT_EQ(fling->GetFloat(), 5.0f);
        Portfling copy(*fling);
        copy.GetFloat();
        Portfling assigned;
        host::LinkChild(assigned, Portfling::remotePortSlot, &port);  // its datagram goes to the target, not to the default port
        assigned.GetFloat();
        assigned = copy;
        assigned.GetFloat();
        fling->GetFloat();
        target.Drain();
    }
}

TEST_F(ResourcesReturn, SenderWithEveryFailure) {
    testing_support::UdpPeer target;
    const std::pair<Call, int> cases[] = {
        {Call::Startup, 10091}, {Call::Socket, 10024}, {Call::Send, 10065}, {Call::Cleanup, 10093}};
    for (const auto& [call, error] : cases) {
        for (int round = 0; round < 3; ++round) {
            udp::seam::FailNext(call, error, 2);
            auto fling = MakeChannel<Portfling>();
            host::ValueChannel port(target.Port());
            host::LinkChild(*fling, Portfling::remotePortSlot, &port);
            for (int k = 0; k < 3; ++k) fling->GetFloat();
            Portfling copy(*fling);
            copy.GetFloat();
            fling.reset();
            udp::seam::ClearFailures();
            target.Drain();
        }
    }
}

// Channels that hold no socket: constructed, evaluated, copied, assigned, destroyed; nothing
// they touch stays held (Dotdabber's texture is never left locked).
TEST_F(ResourcesReturn, OtherChannelsLiveAndDieManyTimes) {
    host::TextureChannel texture;
    host::Texture* t = texture.CreateTexture(8, 8);
    const Bytes bundle = Bundle({Message("/a", "f", {OscFloat(1)}), Message("/b", "s", {OscString("x")})});
    for (int i = 0; i < 200; ++i) {
        {
            auto dab = MakeChannel<Dotdabber>();
            host::ValueChannel row(static_cast<float>(i % 10));
            host::LinkChild(*dab, Dotdabber::textureSlot, &texture);
            host::LinkChild(*dab, Dotdabber::rowSlot, &row);
            dab->CallChannel();
            Dotdabber copy(*dab);
            copy.CallChannel();
            Dotdabber assigned;
            assigned = copy;
            assigned.CallChannel();
            EXPECT_FALSE(t->IsLocked());
        }
        {
            auto smith = MakeChannel<Packetsmith>();
            testing_support::DecodingGraph graph{0, 0};
            auto& sifter = graph.sifter;
            auto& sieve = graph.sieve;
            host::TextChannel address("/p");
            host::BufferChannel built;
            host::ValueChannel x(2);
            host::LinkChild(*smith, Packetsmith::bufferSlot, &built);
            host::LinkChild(*smith, Packetsmith::addressSlot, &address);
            host::LinkChild(*smith, Packetsmith::argumentSlot, &x);
            graph.packet.SetData(bundle.data(), static_cast<std::int32_t>(bundle.size()));
            EXPECT_EQ(smith->GetFloat(), 12.0f);
            EXPECT_EQ(sieve->GetFloat(), 2.0f);
            Packetsmith smithCopy(*smith);
            Argsifter sifterCopy(*sifter);
            Bundlesieve sieveCopy(*sieve);
            smithCopy = *smith;
            sifterCopy = *sifter;
            sieveCopy = *sieve;
            EXPECT_EQ(sieveCopy.GetFloat(), 2.0f);
            sieve.reset();
            sifter.reset();
        }
    }
    EXPECT_FALSE(t->IsLocked());
    EXPECT_GE(t->GetRecord().locks, 600);
    EXPECT_EQ(t->GetRecord().locks, t->GetRecord().unlocks);
}

}  // namespace
