// The receive endpoint as both readers use it, on real loopback sockets: configuration at the
// first evaluation, set-up and its failures, one datagram per evaluation, sender outputs,
// release of what the endpoint holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "tests/support/platform.h"
#include "tests/support/sink_capture.h"
#include "tests/support/socket_seam.h"
#include "tests/udp/udp_rig.h"
#include "udp/harkport.h"
#include "udp/portcatch.h"

namespace {

using testing_support::SinkCapture;
using udp_testing::Bytes;
using udp_testing::BytesOf;
using udp_testing::Holdings;
using udp_testing::ReaderRig;

// What differs between the two readers, as their users see it.
template <typename Reader>
struct ReaderFacts;

// The primary template is only declared, so a reader added to the type list without its own
// specialization fails to compile. The tests take every expectation that differs between the
// readers from here and share one body.
template <>
struct ReaderFacts<Portcatch> {
    static std::string Line(const std::string& rest) { return "Portcatch: " + rest; }
    static std::string PortLine(int port) { return "Portcatch: Port = " + std::to_string(port); }
    // Whether the "socket failed" line is logged once for a dead channel or at each further
    // evaluation. Three evaluations after a failed bind give 1 line when this is true and 3 when
    // it is false.
    static constexpr bool socketFailedOnce = true;
    // Whether a failed set-up's negative status also ends up in the channel's stored value. Where
    // this is false the stored value stays 0 and only the returned status carries the error.
    static constexpr bool storesSetupFailure = true;
    // A datagram and what it decodes to in the default mode (text).
    static Bytes Sample() { return BytesOf("hello"); }
    // The status counts bytes here: "hello" is 5 long. It follows that a datagram of no bytes
    // gives 0, the same status as no datagram at all.
    static constexpr float sampleStatus = 5.0f;
    static constexpr float emptyStatus = 0.0f;
};

template <>
struct ReaderFacts<Harkport> {
    static std::string Line(const std::string& rest) { return "Harkport: " + rest; }
    // This line carries no channel name, unlike the others this reader logs, so it cannot be built
    // with Line().
    static std::string PortLine(int port) { return "Port = " + std::to_string(port); }
    static constexpr bool socketFailedOnce = false;
    static constexpr bool storesSetupFailure = false;
    // /a ,f 1.0: one float argument (the default mode is OSC).
    static Bytes Sample() { return Bytes{0x2F, 0x61, 0, 0, 0x2C, 0x66, 0, 0, 0x3F, 0x80, 0, 0}; }
    // This is not a byte count, since the sample is 12 bytes long: a message with one numeric
    // argument gives 2.
    static constexpr float sampleStatus = 2.0f;
    // An empty datagram can be told from silence by the status here: -1 against the 0 of an
    // evaluation that found nothing waiting.
    static constexpr float emptyStatus = -1.0f;
};

// Each TYPED_TEST below runs once per reader. The body reaches these aliases through TestFixture,
// because names in a dependent base class are not found unqualified; that is also why members are
// used as this->sinks.
template <typename Reader>
class ReceiveEndpoint : public ::testing::Test {
protected:
    using Facts = ReaderFacts<Reader>;
    using Rig = ReaderRig<Reader>;

    // An armed failure lives in the socket seam, not in the fixture. A test that stops at an
    // ASSERT before its failure was used up would otherwise hand it to the next test's first
    // matching call.
    void TearDown() override { udp::seam::ClearFailures(); }

    // Outlives the rigs, which are locals of the test bodies, so lines logged by a channel's
    // destructor can still be read after its scope has closed.
    SinkCapture sinks;
};

using Readers = ::testing::Types<Portcatch, Harkport>;
class ReaderNames {
public:
    // GoogleTest passes the type's index, which is not needed: the reader's name replaces the
    // number in the reported test name.
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, Portcatch> ? "Portcatch" : "Harkport";
    }
};
TYPED_TEST_SUITE(ReceiveEndpoint, Readers, ReaderNames);

// Each row starts a fresh channel, because the port is read only at the first evaluation.
// Examples: 80.7 is cut to 80, 65616 is 65536 + 80 and leaves 80, and -1 has all low 16 bits set,
// giving 65535. For 5e9 the expected port is 0, not the 61952 that its own low 16 bits would give.
TYPED_TEST(ReceiveEndpoint, PortIsTheLow16BitsOfTheTruncatedValue) {
    using Facts = typename TestFixture::Facts;
    struct Row {
        double offset;  // added to a free port
        double fixed;   // or a fixed value, when offset is NaN
        int expected;   // -1: the free port itself
    };
    // NaN marks the rows that use a fixed value. It has to be tested with isnan, since NaN
    // compares unequal even to itself.
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {0.7, 0, -1},       // a fraction is cut off
        {65536.0, 0, -1},   // 2^16 + port binds the port
        {-65536.0, 0, -1},  // as does port - 2^16
        {none, 80.7, 80},
        {none, 65536.0 + 80, 80},
        {none, -1.0, 65535},
        {none, 5e9, 0},     // outside the 32-bit range
    };
    for (const Row& row : rows) {
        typename TestFixture::Rig rig;
        rig.LinkOutputs();
        const std::uint16_t free = udp_testing::FreePort();
        // The sum is formed in double and then narrowed as a port child holds it. A float is exact
        // for whole numbers up to 2^24, so 65536 + port survives unchanged, and a port plus 0.7
        // does not round up to the next one.
        const float value = static_cast<float>(std::isnan(row.offset) ? row.fixed : free + row.offset);
        const int expected = row.expected < 0 ? free : row.expected;
        SCOPED_TRACE(::testing::Message() << "port value " << value);
        this->sinks.Clear();
        rig.LinkPort(value);
        const float status = rig.channel->GetFloat();
        // The logged line and the port given to bind are checked before the status, so they count
        // for a fixed port even when the system refuses the bind.
        EXPECT_TRUE(this->sinks.Contains(Facts::PortLine(expected)));
        EXPECT_EQ(rig.BoundPort(), expected);
        // Only the fixed rows may end here. A row built on a free port has to start, and goes on
        // to the assertion below.
        if (row.expected >= 0 && status != 0.0f) continue;  // a fixed port may be taken here
        ASSERT_EQ(status, 0.0f);
        if (expected == 0) continue;  // port 0: the system picked one
        // This test evaluates the channel directly, so the rig is given the port and socket by
        // hand before Deliver sends to the one and waits on the other.
        rig.port = static_cast<std::uint16_t>(expected);
        rig.socket = udp::seam::NewestSocket();
        EXPECT_EQ(rig.Deliver(Facts::Sample()), Facts::sampleStatus);
    }
}

TYPED_TEST(ReceiveEndpoint, IpTextChoosesTheInterface) {
    using Facts = typename TestFixture::Facts;
    typename TestFixture::Rig rig;
    rig.children.ip.SetText("127.0.0.1");
    // The address child must be linked before Start, whose evaluation reads the configuration;
    // linked later it would have no effect.
    host::LinkChild(*rig.channel, udp::localIpSlot, &rig.children.ip);
    rig.LinkOutputs();
    this->sinks.Clear();
    ASSERT_EQ(rig.Start(udp_testing::FreePort()), 0.0f);
    // The address line is expected first among the debug lines, ahead of the port and set-up
    // lines.
    EXPECT_EQ(this->sinks.Texts(SinkLevel::Debug).front(), "IP = 127.0.0.1");
    EXPECT_EQ(rig.Deliver(Facts::Sample()), Facts::sampleStatus);
}

TYPED_TEST(ReceiveEndpoint, IpTextTooLongLeavesItEmptyAndTheBindFails) {
    using Facts = typename TestFixture::Facts;
    typename TestFixture::Rig rig;
    rig.children.ip.SetText("127.000.000.0001");  // 16 characters
    host::LinkChild(*rig.channel, udp::localIpSlot, &rig.children.ip);
    this->sinks.Clear();
    if (testing_support::UnderWine()) {
        // Wine binds the no-address value that inet_addr gives for the empty text; Windows
        // refuses it with 10049 as the POSIX layer does.
        EXPECT_EQ(rig.Start(udp_testing::FreePort()), 0.0f);
        EXPECT_TRUE(this->sinks.Contains(Facts::Line("socketsetup OK.")));
    } else {
        EXPECT_EQ(rig.Start(udp_testing::FreePort()), -10049.0f);
        EXPECT_TRUE(this->sinks.Contains(Facts::Line("bind failed: -10049")));
    }
    EXPECT_EQ(this->sinks.Texts(SinkLevel::Debug).front(), "IP = ");
    // The bind took the address of the empty text, not of the text refused.
    EXPECT_EQ(udp::seam::LastBind().ip, static_cast<std::uint32_t>(udp::inet_addr("")));
}

TYPED_TEST(ReceiveEndpoint, NullIpTextKeepsEveryInterface) {
    typename TestFixture::Rig rig;
    host::LinkChild(*rig.channel, udp::localIpSlot, &rig.children.ip);  // a Text channel without a text
    this->sinks.Clear();
    EXPECT_EQ(rig.Start(udp_testing::FreePort()), 0.0f);
    EXPECT_EQ(this->sinks.Texts(SinkLevel::Debug).front(), "IP = 0.0.0.0");
}

TYPED_TEST(ReceiveEndpoint, SecondChannelOnThePortFailsForGoodAfterAPause) {
    using Facts = typename TestFixture::Facts;
    typename TestFixture::Rig first, second;
    ASSERT_TRUE(first.Listen());
    // Taken while the first channel listens, so it includes that channel's socket and start-up.
    // Equality later on means the second channel left nothing behind and took nothing away from
    // the first.
    const Holdings whileFirstListens;
    const auto before = udp::seam::Snapshot();
    this->sinks.Clear();

    // The pause is checked twice: the seam's counters show one sleep of 300 ms, and the steady
    // clock, which clock adjustments do not move, shows that the time really passed.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second.Start(first.port), -10048.0f);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto after = udp::seam::Snapshot();

    EXPECT_TRUE(this->sinks.Contains(Facts::Line("bind failed: -10048")));
    EXPECT_FALSE(this->sinks.Contains(Facts::Line("socketsetup OK.")));
    EXPECT_EQ(after.sleeps - before.sleeps, 1);
    EXPECT_EQ(after.sleptMilliseconds - before.sleptMilliseconds, 300);
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    // Its socket closed and its start-up ended at once.
    EXPECT_TRUE(Holdings() == whileFirstListens);
    EXPECT_FALSE(second.Listening());
    // -10048 is the negated WSAEADDRINUSE. Both readers return it, but only one of them stores it.
    EXPECT_EQ(second.channel->StoredValue(), Facts::storesSetupFailure ? -10048.0f : 0.0f);

    this->sinks.Clear();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(second.channel->GetFloat(), -10048.0f);
    EXPECT_EQ(this->sinks.Count(Facts::Line("socket failed -10048")), Facts::socketFailedOnce ? 1 : 3);
    // The total equals the count of "socket failed" lines, so these evaluations log nothing else,
    // such as a second bind failure.
    EXPECT_EQ(this->sinks.Lines().size(), Facts::socketFailedOnce ? 1u : 3u);
    EXPECT_EQ(second.channel->StoredValue(), Facts::storesSetupFailure ? -10048.0f : 0.0f);
    EXPECT_EQ(udp::seam::Snapshot().sleeps, after.sleeps) << "nothing retries the set-up";

    // The first channel is undisturbed.
    EXPECT_EQ(first.Deliver(Facts::Sample()), Facts::sampleStatus);
}

// The set-up's failure rows, each made to happen on purpose.
struct SetupFailureRow {
    const char* name;
    udp::seam::Call call;
    int error;
    const char* line;  // after the channel's name
    // Kept apart from `error` because the two need not match: in the socket row WSAEMFILE is
    // injected, yet the status is -10038, from the bind that follows on the invalid handle.
    float status;
};

TYPED_TEST(ReceiveEndpoint, EverySetupFailureHasItsLineAndStatus) {
    using Facts = typename TestFixture::Facts;
    const SetupFailureRow rows[] = {
        {"start-up", udp::seam::Call::Startup, WSASYSNOTREADY, "WSAstartup failed: -10091", -10091.0f},
        {"bind", udp::seam::Call::Bind, WSAEACCES, "bind failed: -10013", -10013.0f},
        {"non-blocking", udp::seam::Call::NonBlocking, WSAEINVAL, "ioctrlsocket failed: -10022", -10022.0f},
        // No socket could be made: the bind on the invalid handle is what fails.
        {"socket", udp::seam::Call::Socket, WSAEMFILE, "bind failed: -10038", -10038.0f},
    };
    for (const SetupFailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The baselines are taken outside the rig's scope, so they can be compared both while the
        // failed channel lives and after it is destroyed.
        const Holdings before;
        const auto counts = udp::seam::Snapshot();
        {
            typename TestFixture::Rig rig;
            rig.LinkOutputs();
            // Armed just before Start, so that the set-up's own call is the one that fails.
            udp::seam::FailNext(row.call, row.error);
            this->sinks.Clear();
            EXPECT_EQ(rig.Start(udp_testing::FreePort()), row.status);
            EXPECT_TRUE(this->sinks.Contains(Facts::Line(row.line)));
            EXPECT_FALSE(this->sinks.Contains(Facts::Line("socketsetup OK.")));
            EXPECT_EQ(rig.channel->StoredValue(), Facts::storesSetupFailure ? row.status : 0.0f);
            EXPECT_FALSE(udp::seam::IsOpen(rig.socket));
            EXPECT_EQ(udp::seam::OpenStartups(), before.startups);
            EXPECT_TRUE(Holdings() == before);

            this->sinks.Clear();
            // The injected failure applies to one call only and is used up by now. The same status
            // coming back shows that the channel remembers its failure and does not try the set-up
            // again.
            EXPECT_EQ(rig.channel->GetFloat(), row.status);
            EXPECT_EQ(rig.channel->GetFloat(), row.status);
            // The cast to int matters: std::to_string on the float would give "-10013.000000",
            // which the logged line does not contain.
            EXPECT_EQ(this->sinks.Count(Facts::Line("socket failed ") + std::to_string(static_cast<int>(row.status))),
                      Facts::socketFailedOnce ? 1 : 2);
        }
        // Read after the rig is gone, so a surplus clean-up made by the destructor would be
        // counted too.
        const auto after = udp::seam::Snapshot();
        EXPECT_TRUE(Holdings() == before);
        // Exactly one clean-up for each start-up that succeeded, none for one that failed.
        EXPECT_EQ(after.cleanups - counts.cleanups, after.startups - counts.startups);
    }
}

TYPED_TEST(ReceiveEndpoint, OneDatagramPerEvaluationAndNothingWhenNoneWaits) {
    using Facts = typename TestFixture::Facts;
    typename TestFixture::Rig rig;
    ASSERT_TRUE(rig.Listen());
    // Both datagrams are queued before the first evaluation. A reader that drained the socket in
    // one go would show nothing at the second evaluation.
    rig.peer.SendTo(rig.port, Facts::Sample());
    rig.peer.SendTo(rig.port, Facts::Sample());
    ASSERT_TRUE(udp::seam::WaitReadable(rig.socket, udp_testing::deliveryTimeoutMilliseconds));
    EXPECT_EQ(rig.channel->GetFloat(), Facts::sampleStatus);
    EXPECT_EQ(rig.channel->GetFloat(), Facts::sampleStatus);
    EXPECT_EQ(rig.channel->GetFloat(), 0.0f);
    // The stored value follows the status back to 0 when nothing arrives; it does not keep the
    // last datagram's result.
    EXPECT_EQ(rig.channel->StoredValue(), 0.0f);
}

// An oversized datagram arrived from a sender like any other: the sender outputs say who, so that
// a graph draining the reader by them goes on past it; nothing of its bytes is handed on.
TYPED_TEST(ReceiveEndpoint, OversizedDatagramIsDiscardedAndTheChannelListensOn) {
    using Facts = typename TestFixture::Facts;
    typename TestFixture::Rig rig;
    ASSERT_TRUE(rig.Listen());
    ASSERT_EQ(rig.Deliver(Facts::Sample()), Facts::sampleStatus);
    // Marker values replace what the first delivery wrote. Without them, an address left over from
    // that delivery would look the same as one written for the oversized datagram, since both
    // senders are at 127.0.0.1.
    rig.children.senderPort.SetFloat(-1.0f);
    rig.children.senderIp.SetText("unset");
    rig.children.text.SetText("kept");
    this->sinks.Clear();

    testing_support::UdpPeer other;
    ASSERT_TRUE(other.Ok());
    // The port is what tells the two senders apart here, so the later check on it means something
    // only if they differ.
    ASSERT_NE(other.Port(), rig.peer.Port());
    ASSERT_TRUE(other.SendTo(rig.port, Bytes(1519, '/')));
    ASSERT_TRUE(udp::seam::WaitReadable(rig.socket, udp_testing::deliveryTimeoutMilliseconds));
    // -10040 is the negated WSAEMSGSIZE. Unlike the network failure in the next test, this one
    // leaves the socket open.
    EXPECT_EQ(rig.channel->GetFloat(), -10040.0f);
    EXPECT_EQ(this->sinks.Texts(SinkLevel::Debug), std::vector<std::string>{Facts::Line("recvfrom failed: -10040")});
    EXPECT_TRUE(rig.Listening());
    EXPECT_TRUE(udp::seam::IsOpen(rig.socket));
    EXPECT_EQ(rig.children.senderPort.GetFloat(), other.Port()) << "the sender of the discarded datagram";
    ASSERT_NE(rig.children.senderIp.GetText(), nullptr);
    EXPECT_STREQ(rig.children.senderIp.GetText(), "127.0.0.1");
    EXPECT_STREQ(rig.children.text.GetText(), "kept") << "nothing of the datagram is handed on";
    EXPECT_EQ(rig.channel->StoredValue(), Facts::sampleStatus) << "a receive failure is not stored";

    // The next datagram arrives as if nothing had happened.
    this->sinks.Clear();
    EXPECT_EQ(rig.Deliver(Facts::Sample()), Facts::sampleStatus);
    EXPECT_EQ(rig.children.senderPort.GetFloat(), rig.peer.Port());
    EXPECT_EQ(rig.channel->GetFloat(), 0.0f);
    EXPECT_TRUE(this->sinks.Lines().empty());
}

TYPED_TEST(ReceiveEndpoint, OtherReceiveFailureClosesTheSocketForGood) {
    using Facts = typename TestFixture::Facts;
    typename TestFixture::Rig rig;
    ASSERT_TRUE(rig.Listen());
    // The baseline includes the open socket, so closing it shows as one socket fewer with the
    // start-ups unchanged.
    const Holdings listening;
    udp::seam::FailNext(udp::seam::Call::Receive, WSAENETDOWN);
    this->sinks.Clear();

    EXPECT_EQ(rig.channel->GetFloat(), -10050.0f);
    EXPECT_EQ(this->sinks.Texts(SinkLevel::Debug), std::vector<std::string>{Facts::Line("recvfrom failed: -10050")});
    EXPECT_FALSE(udp::seam::IsOpen(rig.socket));
    EXPECT_FALSE(rig.Listening());
    EXPECT_EQ(udp::seam::OpenStartups(), listening.startups) << "the start-up is ended at destruction";
    EXPECT_EQ(udp::seam::OpenSockets(), listening.sockets - 1);
    // The evaluation that meets the failure returns it without storing it. The stored value
    // changes only in a later evaluation, which reports the dead socket, and only for the reader
    // that stores such failures.
    EXPECT_EQ(rig.channel->StoredValue(), 0.0f);

    this->sinks.Clear();
    // A datagram sent now must make no difference: the following evaluations return the remembered
    // error rather than the sample's status.
    rig.peer.SendTo(rig.port, Facts::Sample());
    EXPECT_EQ(rig.channel->GetFloat(), -10050.0f);
    EXPECT_EQ(rig.channel->GetFloat(), -10050.0f);
    EXPECT_EQ(this->sinks.Count(Facts::Line("socket failed -10050")), Facts::socketFailedOnce ? 1 : 2);
    EXPECT_EQ(rig.channel->StoredValue(), Facts::storesSetupFailure ? -10050.0f : 0.0f);
}

TYPED_TEST(ReceiveEndpoint, RefusedEarlierDatagramMeansNothingArrived) {
    typename TestFixture::Rig rig;
    ASSERT_TRUE(rig.Listen());
    rig.children.text.SetText("kept");
    // Winsock can report WSAECONNRESET on a UDP socket when an earlier outgoing datagram was
    // refused as unreachable, which does not mean this socket is broken. It is therefore expected
    // to act like WSAEWOULDBLOCK: status 0, no line, outputs untouched and the socket still open.
    for (int error : {WSAECONNRESET, WSAEWOULDBLOCK}) {
        SCOPED_TRACE(error);
        udp::seam::FailNext(udp::seam::Call::Receive, error);
        this->sinks.Clear();
        EXPECT_EQ(rig.channel->GetFloat(), 0.0f);
        EXPECT_TRUE(this->sinks.Lines().empty());
        EXPECT_TRUE(rig.Listening());
        EXPECT_STREQ(rig.children.text.GetText(), "kept");
    }
}

TYPED_TEST(ReceiveEndpoint, SenderOutputsShowTheSenderAndKeepTheirValues) {
    using Facts = typename TestFixture::Facts;
    typename TestFixture::Rig rig;
    ASSERT_TRUE(rig.Listen());
    EXPECT_EQ(rig.Deliver(Facts::Sample()), Facts::sampleStatus);
    EXPECT_STREQ(rig.children.senderIp.GetText(), "127.0.0.1");
    EXPECT_EQ(rig.children.senderPort.GetFloat(), rig.peer.Port());

    // Nothing arrives: both keep what they show.
    rig.children.senderIp.SetText("unchanged");
    EXPECT_EQ(rig.channel->GetFloat(), 0.0f);
    EXPECT_STREQ(rig.children.senderIp.GetText(), "unchanged");

    // Another sender.
    testing_support::UdpPeer other;
    other.SendTo(rig.port, Facts::Sample());
    udp::seam::WaitReadable(rig.socket, udp_testing::deliveryTimeoutMilliseconds);
    EXPECT_EQ(rig.channel->GetFloat(), Facts::sampleStatus);
    EXPECT_STREQ(rig.children.senderIp.GetText(), "127.0.0.1");
    EXPECT_EQ(rig.children.senderPort.GetFloat(), other.Port());

    // A sender at another address, then the first one again: each is named as it is. Wine binds
    // a loopback address that is no interface's as 0.0.0.0, so the datagram leaves from
    // 127.0.0.1; that platform cannot show the change.
    testing_support::UdpPeer elsewhere(0, 0x7F000002);
    ASSERT_TRUE(elsewhere.Ok());
    testing_support::UdpPeer probe;
    std::vector<std::uint8_t> probed;
    std::uint32_t probedFrom = 0;
    ASSERT_TRUE(elsewhere.SendTo(probe.Port(), Facts::Sample()));
    ASSERT_TRUE(probe.Receive(probed, udp_testing::deliveryTimeoutMilliseconds, &probedFrom));
    if (probedFrom != 0x7F000002) GTEST_SKIP() << "this platform does not send from 127.0.0.2";
    elsewhere.SendTo(rig.port, Facts::Sample());
    udp::seam::WaitReadable(rig.socket, udp_testing::deliveryTimeoutMilliseconds);
    EXPECT_EQ(rig.channel->GetFloat(), Facts::sampleStatus);
    EXPECT_STREQ(rig.children.senderIp.GetText(), "127.0.0.2");
    EXPECT_EQ(rig.children.senderPort.GetFloat(), elsewhere.Port());
    // Going back to the first sender shows that the address is updated in both directions; one
    // kept from the previous datagram would still read 127.0.0.2.
    EXPECT_EQ(rig.Deliver(Facts::Sample()), Facts::sampleStatus);
    EXPECT_STREQ(rig.children.senderIp.GetText(), "127.0.0.1");
}

TYPED_TEST(ReceiveEndpoint, EmptyDatagramIsADatagram) {
    using Facts = typename TestFixture::Facts;
    typename TestFixture::Rig rig;
    ASSERT_TRUE(rig.Listen());
    // The marker lets the sender port prove that something arrived. For the reader whose status is
    // 0 here, the status alone cannot.
    rig.children.senderPort.SetFloat(-1.0f);
    EXPECT_EQ(rig.Deliver(Bytes{}), Facts::emptyStatus);
    EXPECT_STREQ(rig.children.senderIp.GetText(), "127.0.0.1");
    EXPECT_EQ(rig.children.senderPort.GetFloat(), rig.peer.Port());
}

TYPED_TEST(ReceiveEndpoint, ChildrenChangedAfterTheFirstEvaluationChangeNothing) {
    using Facts = typename TestFixture::Facts;
    typename TestFixture::Rig rig;
    ASSERT_TRUE(rig.Listen());
    const std::uint16_t otherPort = udp_testing::FreePort();
    rig.children.port.SetFloat(otherPort);
    rig.children.ip.SetText("127.0.0.2");
    host::LinkChild(*rig.channel, udp::localIpSlot, &rig.children.ip);
    this->sinks.Clear();
    const auto calls = udp::seam::Snapshot();

    EXPECT_EQ(rig.Deliver(Facts::Sample()), Facts::sampleStatus);
    EXPECT_TRUE(this->sinks.Lines().empty());
    EXPECT_EQ(udp::seam::LastBind().socket, rig.socket) << "nothing was bound again";
    EXPECT_EQ(rig.BoundPort(), rig.port);
    EXPECT_EQ(rig.BoundIp(), "0.0.0.0");
    EXPECT_EQ(udp::seam::Snapshot().socketsOpened, calls.socketsOpened);
}

TYPED_TEST(ReceiveEndpoint, NeverEvaluatedChannelMakesNoSocketCall) {
    const auto before = udp::seam::Snapshot();
    {
        typename TestFixture::Rig rig;
        rig.LinkOutputs();
        // The copy is included because its destructor runs too: neither it nor the original may
        // close or clean up something that was never acquired. The counter compared below covers
        // all seam calls, not just opened sockets.
        auto copy = *rig.channel;
    }
    EXPECT_EQ(udp::seam::Snapshot().calls, before.calls);
}

TYPED_TEST(ReceiveEndpoint, DestructionReleasesWhatIsStillHeld) {
    using Facts = typename TestFixture::Facts;
    const Holdings before;
    {
        typename TestFixture::Rig rig;
        ASSERT_TRUE(rig.Listen());
        EXPECT_EQ(udp::seam::OpenSockets(), before.sockets + 1);
        EXPECT_EQ(udp::seam::OpenStartups(), before.startups + 1);
        // Cleared as the last step in the scope, so the only debug line left to find is the one
        // from the destructor.
        this->sinks.Clear();
    }
    EXPECT_EQ(this->sinks.Texts(SinkLevel::Debug), std::vector<std::string>{Facts::Line("destructor call ...")});
    EXPECT_TRUE(Holdings() == before);

    {
        // After a receive failure only the start-up is left to end.
        typename TestFixture::Rig rig;
        ASSERT_TRUE(rig.Listen());
        udp::seam::FailNext(udp::seam::Call::Receive, WSAENETRESET);
        // -10052 is the negated WSAENETRESET. The socket is closed within this evaluation, which
        // leaves the destructor the start-up alone.
        EXPECT_EQ(rig.channel->GetFloat(), -10052.0f);
        EXPECT_EQ(udp::seam::OpenSockets(), before.sockets);
        EXPECT_EQ(udp::seam::OpenStartups(), before.startups + 1);
    }
    EXPECT_TRUE(Holdings() == before);
}

// Copies share the socket and the start-up: whichever dies first, the other listens on, and
// the last one releases each exactly once.
TYPED_TEST(ReceiveEndpoint, CopiesShareTheSocketAndReleaseItOnce) {
    using Facts = typename TestFixture::Facts;
    using Channel = udp_testing::Exposed<TypeParam>;
    // Taken once for both passes, so anything the first pass failed to release would also show in
    // the second.
    const Holdings before;
    for (bool originalDiesFirst : {true, false}) {
        SCOPED_TRACE(originalDiesFirst ? "original dies first" : "copy dies first");
        typename TestFixture::Rig rig;
        ASSERT_TRUE(rig.Listen());
        auto copy = std::make_unique<Channel>(*rig.channel);
        // Covers copy assignment next to copy construction. Three channels now hold the same
        // socket, yet the counts below rise by only one.
        auto assigned = testing_support::MakeChannel<Channel>();
        *assigned = *rig.channel;
        EXPECT_EQ(copy->InstanceNumber(), rig.channel->InstanceNumber());
        EXPECT_EQ(udp::seam::OpenSockets(), before.sockets + 1);
        EXPECT_EQ(udp::seam::OpenStartups(), before.startups + 1);

        if (originalDiesFirst) {
            rig.channel.reset();
            assigned.reset();
        } else {
            copy.reset();
            assigned.reset();
        }
        // Chosen after the resets, so the reference is bound to the channel that is still alive in
        // this pass.
        Channel& survivor = originalDiesFirst ? *copy : *rig.channel;
        EXPECT_TRUE(udp::seam::IsOpen(rig.socket));
        rig.peer.SendTo(rig.port, Facts::Sample());
        udp::seam::WaitReadable(rig.socket, udp_testing::deliveryTimeoutMilliseconds);
        EXPECT_EQ(survivor.GetFloat(), Facts::sampleStatus);
        // The datagram was taken by the evaluation before; the shared socket has nothing more to
        // give.
        EXPECT_EQ(survivor.GetFloat(), 0.0f);
        // Resetting a pointer that is already empty does nothing, so the same two lines release
        // the survivor in either pass. The holdings are then checked while the rig itself still
        // exists.
        copy.reset();
        rig.channel.reset();
        EXPECT_TRUE(Holdings() == before);
    }
}

TEST(PortcatchVerbose, ConfigurationAndStartupLines) {
    SinkCapture sinks;
    // The flag is static and so affects every Portcatch in the process. It is set back at the end,
    // and the checks in between are EXPECTs, which do not leave the test early and skip that.
    Portcatch::verbose = true;
    {
        ReaderRig<Portcatch> rig;
        rig.children.ip.SetText("127.0.0.1");
        host::LinkChild(*rig.channel, udp::localIpSlot, &rig.children.ip);
        const std::uint16_t port = udp_testing::FreePort();
        sinks.Clear();
        EXPECT_EQ(rig.Start(port), 0.0f);
        const std::string portText = std::to_string(port);
        // The whole list is compared, so an extra, missing or reordered line fails: address first,
        // then port, then start-up. The LO and HI lines are the two bytes of the Winsock version,
        // here 2.2. The two address lines carry no channel name.
        EXPECT_EQ(sinks.Texts(SinkLevel::Debug),
                  (std::vector<std::string>{"---- new IP to handle ---127.0.0.1", "IP = 127.0.0.1",
                                            "Portcatch: ---- new port to handle ---" + portText,
                                            "Portcatch: Port = " + portText, "Portcatch: WSAstartup LO: 2",
                                            "Portcatch: WSAstartup HI: 2", "Portcatch: socketsetup OK."}));
    }
    // Reset only after the inner scope has destroyed the rig, so the channel runs verbose for its
    // whole life.
    Portcatch::verbose = false;
}

}  // namespace
