// Portfling on real loopback sockets: the remote address rules, every encode mode, the
// failures, one socket per evaluation, and what copies hold.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <optional>
#include <string>

#include "tests/support/sink_capture.h"
#include "tests/support/socket_seam.h"
#include "tests/udp/udp_rig.h"
#include "udp/portfling.h"

namespace {

using testing_support::SinkCapture;
using udp_testing::Bytes;
using udp_testing::BytesOf;
using udp_testing::Holdings;
using udp_testing::Peer;

// Steps of 13 modulo 256: 1, 14, 27, and at index 20 the sum 261 wraps to 5. As 13 is odd, 256
// bytes in a row are all different, so lost or shifted bytes show even in the largest buffers.
Bytes Counting(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return bytes;
}

// Sixteen different values from -4.0 to 18.5, all exact in a float, so each element can be told
// from the others by its place.
A3d_Matrix Ramp() {
    A3d_Matrix m;
    for (int i = 0; i < 16; ++i) m.m[i] = 1.5f * i - 4.0f;
    return m;
}

// The matrix as it lies in memory, which is what the Matrix row expects on the wire: 64 bytes in
// native order, without a header or any conversion.
Bytes BytesOfMatrix(const A3d_Matrix& m) {
    Bytes bytes(64);
    std::memcpy(bytes.data(), m.m, 64);
    return bytes;
}

// Where the last datagram went, as the seamed socket layer saw it.
std::string RemoteIp() { return udp_testing::DottedIp(udp::seam::LastSend().ip); }

// A Portfling channel, its input children, and a peer it sends to.
struct FlingRig {
    // The children stand before the channel so that they are destroyed after it. Members die in
    // reverse order, and the channel is linked to these objects by pointer.
    host::TextChannel ip;
    host::ValueChannel port;
    host::ValueChannel mode;
    host::TextChannel text;
    host::ValueChannel value;
    host::VectorChannel vector;
    host::MatrixChannel matrix;
    host::BufferChannel buffer;
    // Held by pointer so that a test can destroy the channel early, while its children and the
    // peer live on.
    std::unique_ptr<udp_testing::Exposed<Portfling>> channel =
        testing_support::MakeChannel<udp_testing::Exposed<Portfling>>();
    Peer peer;

    // Sends towards the peer from now on.
    void AimAtPeer() {
        // Sets only the port. The IP child stays unlinked, so the datagrams reach the peer through
        // the channel's default address. A port fits a float exactly, so nothing is lost on the
        // way.
        port.SetFloat(peer.Port());
        host::LinkChild(*channel, Portfling::remotePortSlot, &port);
    }
    void LinkMode(float m) {
        mode.SetFloat(m);
        // A second call changes the value of the child that is already linked and leaves the slot
        // alone.
        if (channel->GetChild(Portfling::encodeModeSlot) != &mode) host::LinkChild(*channel, Portfling::encodeModeSlot, &mode);
    }
    // One evaluation and the datagram the peer got from it (none: nothing arrived in time).
    std::optional<Bytes> SendOne(float* status = nullptr, int wait = udp_testing::deliveryTimeoutMilliseconds) {
        // Evaluating the channel is what sends. The status is handed out before the wait, so a
        // caller has it even when no datagram arrives.
        float s = channel->GetFloat();
        if (status) *status = s;
        Bytes bytes;
        // No datagram gives nullopt, an empty datagram gives empty Bytes. The rows depend on this
        // difference, since many failures still send an empty datagram.
        if (!peer.Receive(bytes, wait)) return std::nullopt;
        return bytes;
    }
};

// Inputs of one evaluation (unset: that child is not linked) and the datagram that must leave.
struct EncodeRow {
    const char* name;
    std::optional<float> mode;
    // Three states: unset leaves the child unlinked, nullptr links it without a text, and any
    // other pointer is the text to send. The pointer is not owned, so the characters must outlive
    // the row.
    std::optional<const char*> text;  // nullptr: a Text child without a text
    std::optional<float> value;
    std::optional<A3d_Vector> vector;
    std::optional<A3d_Matrix> matrix;
    std::optional<Bytes> buffer;
    std::optional<Bytes> sent;  // unset: nothing is sent
    float status;
    // Both lists are compared whole and in order, so an empty one forbids any line at that level.
    std::vector<std::string> infoLines;
    std::vector<std::string> debugLines;
};
// Rows print as their names in test listings.
void PrintTo(const EncodeRow& row, std::ostream* out) { *out << row.name; }

std::vector<EncodeRow> Rows() {
    // Static because the rows keep only a pointer to the characters. The rows are used long after
    // this function has returned, when local strings would be gone.
    static const std::string longest(1517, 't');
    static const std::string tooLong(1518, 't');
    // A missing child, a null text, a text of 1518 characters and a mode out of range all send an
    // empty datagram and return 0. Only an oversized buffer sends nothing and returns -10040. The
    // limits differ by one: a text may have 1517 characters, a buffer 1518 bytes. Modes are
    // truncated and cut to 16 bits, so 4.9 is a buffer and 65536 is text.
    return {
        {"Text", 0.0f, "hello", {}, {}, {}, {}, BytesOf("hello"), 5, {}, {}},
        {"TextWithoutModeChild", std::nullopt, "abc", {}, {}, {}, {}, BytesOf("abc"), 3, {}, {}},
        {"TextOf1517Characters", 0.0f, longest.c_str(), {}, {}, {}, {}, BytesOf(longest), 1517, {}, {}},
        {"TextTooLongIsRefused", 0.0f, tooLong.c_str(), {}, {}, {}, {}, Bytes{}, 0, {}, {}},
        {"NullText", 0.0f, nullptr, {}, {}, {}, {}, Bytes{}, 0, {}, {}},
        {"TextChildMissing", 0.0f, {}, 5.0f, {}, {}, {}, Bytes{}, 0, {}, {}},
        {"Value", 1.0f, {}, 1.0f, {}, {}, {}, Bytes{0x00, 0x00, 0x80, 0x3F}, 4, {}, {}},
        {"ValueChildMissing", 1.0f, "x", {}, {}, {}, {}, Bytes{}, 0, {}, {}},
        {"Vector", 2.0f, {}, {}, A3d_Vector{1, 2, 3}, {}, {},
         Bytes{0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40}, 12, {}, {}},
        {"VectorChildMissing", 2.0f, {}, {}, {}, {}, {}, Bytes{}, 0, {}, {}},
        {"Matrix", 3.0f, {}, {}, {}, Ramp(), {}, BytesOfMatrix(Ramp()), 64, {}, {}},
        {"MatrixChildMissing", 3.0f, {}, {}, {}, {}, {}, Bytes{}, 0, {}, {}},
        {"Buffer", 4.0f, {}, {}, {}, {}, Counting(100), Counting(100), 100, {}, {}},
        {"BufferOf1518Bytes", 4.0f, {}, {}, {}, {}, Counting(1518), Counting(1518), 1518, {}, {}},
        {"BufferTooLargeIsNotSent", 4.0f, {}, {}, {}, {}, Counting(1519), std::nullopt, -10040, {},
         {"Portfling: Buffer too large for one datagram, nothing sent: 1519"}},
        {"BufferEmpty", 4.0f, {}, {}, {}, {}, Bytes{}, Bytes{}, 0, {}, {}},
        {"BufferChildMissing", 4.0f, "x", {}, {}, {}, {}, Bytes{}, 0, {}, {"Portfling:  Buffer child missing"}},
        {"ModeFromAFraction", 4.9f, {}, {}, {}, {}, Counting(7), Counting(7), 7, {}, {}},
        {"ModeBeyond16BitsIsText", 65536.0f, "wrap", {}, {}, {}, {}, BytesOf("wrap"), 4, {}, {}},
        {"ModeFiveOutOfRange", 5.0f, "x", 1.0f, {}, {}, Counting(3), Bytes{}, 0, {"Portfling: mode out of range5"}, {}},
        {"ModeMinusOneOutOfRange", -1.0f, "x", {}, {}, {}, {}, Bytes{}, 0, {"Portfling: mode out of range-1"}, {}},
    };
}

// Empty on purpose of the parameter only: each row builds its own FlingRig in the test body, so no
// socket, link or text carries over to the next row.
class PortflingEncode : public ::testing::TestWithParam<EncodeRow> {};

TEST_P(PortflingEncode, Row) {
    const EncodeRow& row = GetParam();
    FlingRig rig;
    // With only the port linked the mode falls back to text, and the missing text child makes the
    // datagram empty. Receiving it here also takes it out of the peer's queue, where it would
    // otherwise be mistaken for the row's own datagram.
    rig.AimAtPeer();
    // A first evaluation takes the address over; the row's lines come after it.
    ASSERT_EQ(rig.SendOne(), Bytes{});
    if (row.mode) rig.LinkMode(*row.mode);
    // The outer test asks whether to link the child at all, the inner one whether to give it a
    // text. For NullText the child is linked but never set.
    if (row.text) {
        if (*row.text) rig.text.SetText(*row.text);
        host::LinkChild(*rig.channel, Portfling::textSlot, &rig.text);
    }
    if (row.value) {
        rig.value.SetFloat(*row.value);
        host::LinkChild(*rig.channel, Portfling::valueSlot, &rig.value);
    }
    if (row.vector) {
        rig.vector.SetVector(*row.vector);
        host::LinkChild(*rig.channel, Portfling::vectorSlot, &rig.vector);
    }
    if (row.matrix) {
        rig.matrix.SetMatrix(*row.matrix);
        host::LinkChild(*rig.channel, Portfling::matrixSlot, &rig.matrix);
    }
    if (row.buffer) {
        rig.buffer.SetData(row.buffer->data(), static_cast<std::int32_t>(row.buffer->size()));
        host::LinkChild(*rig.channel, Portfling::bufferSlot, &rig.buffer);
    }
    SinkCapture sinks;
    float status = 0;
    // A row that expects no datagram has to wait out the whole time, so it gets 50 milliseconds
    // instead of the full delivery timeout.
    const std::optional<Bytes> sent = rig.SendOne(&status, row.sent ? udp_testing::deliveryTimeoutMilliseconds : 50);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(rig.channel->StoredValue(), row.status);
    // Compares optionals: nullopt matches only when nothing arrived, so an empty datagram does not
    // pass for "nothing sent", nor the other way round.
    EXPECT_EQ(sent, row.sent);
    EXPECT_EQ(sinks.Texts(SinkLevel::Info), row.infoLines);
    EXPECT_EQ(sinks.Texts(SinkLevel::Debug), row.debugLines);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, PortflingEncode, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<EncodeRow>& info) { return std::string(info.param.name); });

// Walks one channel through the life of its IP child: first text, same text again, new text, no
// text, no child. The info lines show when the text was taken over, and the address of the last
// send shows which one is in force.
TEST(PortflingAddress, IpTextIsTakenOverWhenItChanges) {
    FlingRig rig;
    rig.ip.SetText("127.0.0.1");
    host::LinkChild(*rig.channel, Portfling::remoteIpSlot, &rig.ip);
    SinkCapture sinks;
    // No port child is linked yet, so this goes to the default port 5000. Nobody needs to listen
    // there: an empty datagram was sent, which returns 0.
    EXPECT_EQ(rig.channel->GetFloat(), 0.0f);
    EXPECT_EQ(sinks.Texts(SinkLevel::Info),
              (std::vector<std::string>{"Portfling: remote IP:   127.0.0.1", "Portfling: default remote Port: 5000"}));
    sinks.Clear();
    // Nothing has changed since the evaluation before, so neither the address nor the port may be
    // reported again.
    rig.channel->GetFloat();
    rig.ip.SetText("127.0.0.1");  // the same text: its time stamp stays
    rig.channel->GetFloat();
    EXPECT_TRUE(sinks.Lines().empty());

    rig.ip.SetText("127.0.0.2");
    // Links the port child for the first time, so the next evaluation reports a port along with
    // the new address, in the order IP, then port.
    rig.AimAtPeer();
    rig.channel->GetFloat();
    EXPECT_EQ(sinks.Texts(SinkLevel::Info),
              (std::vector<std::string>{"Portfling: remote IP:   127.0.0.2",
                                        "Portfling: remote Port: " + std::to_string(rig.peer.Port())}));
    EXPECT_EQ(RemoteIp(), "127.0.0.2");

    // A Text child without a text leaves the address as it was.
    sinks.Clear();
    rig.ip.SetText(nullptr);
    rig.channel->GetFloat();
    EXPECT_EQ(RemoteIp(), "127.0.0.2");
    EXPECT_TRUE(sinks.Lines().empty());
    // An unlinked child too.
    host::ClearSlot(*rig.channel, Portfling::remoteIpSlot);
    rig.channel->GetFloat();
    EXPECT_EQ(RemoteIp(), "127.0.0.2");
}

// Three evaluations must give two lines. The first reports 5000, the second finds the port
// unchanged and stays silent, the third reports the port of the peer.
TEST(PortflingAddress, PortLineOnTheFirstReadingAndOnEveryChange) {
    FlingRig rig;
    SinkCapture sinks;
    rig.port.SetFloat(5000);  // the default value, still a change the first time
    host::LinkChild(*rig.channel, Portfling::remotePortSlot, &rig.port);
    rig.channel->GetFloat();
    rig.channel->GetFloat();
    rig.port.SetFloat(rig.peer.Port());
    rig.channel->GetFloat();
    EXPECT_EQ(sinks.Texts(SinkLevel::Info),
              (std::vector<std::string>{"Portfling: remote Port: 5000",
                                        "Portfling: remote Port: " + std::to_string(rig.peer.Port())}));
    // The two datagrams sent to port 5000 never come here, so what arrives must be from the third
    // evaluation: the new port is used in the same evaluation that reports it.
    Bytes bytes;
    EXPECT_TRUE(rig.peer.Receive(bytes, udp_testing::deliveryTimeoutMilliseconds));
}

// 80.7 is cut to 80, 65616 keeps 80 in its low 16 bits, and -1 has all bits set, giving 65535. 5e9
// does not fit 32 bits and must give 0; wrapping it as a wider integer would give 61952 instead.
TEST(PortflingAddress, PortIsTheLow16BitsOfTheTruncatedValue) {
    struct Row {
        float value;
        int port;
    };
    for (const Row& row : {Row{80.7f, 80}, Row{65536.0f + 80, 80}, Row{-1.0f, 65535}, Row{5e9f, 0}}) {
        SCOPED_TRACE(row.value);
        // A new rig for each value, so that no port is carried over from the value before.
        FlingRig rig;
        rig.port.SetFloat(row.value);
        host::LinkChild(*rig.channel, Portfling::remotePortSlot, &rig.port);
        rig.channel->GetFloat();
        // Read from the socket layer, as no peer listens on these ports. The status is not
        // checked, because whether a send to such a port succeeds, port 0 above all, is up to the
        // platform.
        EXPECT_EQ(udp::seam::LastSend().port, row.port);
    }
}

TEST(PortflingAddress, IpTextThatIsNoAddressIsThePlatformsToSendOrRefuse) {
    for (const char* text : {"not an address", "127.000.000.0001"}) {
        SCOPED_TRACE(text);
        FlingRig rig;
        rig.ip.SetText(text);
        host::LinkChild(*rig.channel, Portfling::remoteIpSlot, &rig.ip);
        rig.AimAtPeer();
        SinkCapture sinks;
        // Platforms differ here, so both outcomes pass, but each must be consistent: a negative
        // status comes with its debug line, and otherwise the empty datagram returns 0. The number
        // follows "failed" without a space.
        const float status = rig.channel->GetFloat();
        if (status < 0)
            EXPECT_TRUE(sinks.Contains("Portfling: sendto failed" + std::to_string(static_cast<int>(status))));
        else
            EXPECT_EQ(status, 0.0f);
    }
    FlingRig rig;
    rig.ip.SetText("127.000.000.0001");  // 16 characters: refused, the address text is empty
    host::LinkChild(*rig.channel, Portfling::remoteIpSlot, &rig.ip);
    rig.channel->GetFloat();
    // The expected value comes from the same inet_addr call on the same platform, so the test
    // fixes no number of its own.
    EXPECT_EQ(udp::seam::LastSend().ip, static_cast<std::uint32_t>(udp::inet_addr("")));
}

// A socket stays open after its send and is closed only by the next evaluation. Two evaluations
// therefore open two sockets, close one and leave one more open than before.
TEST(PortflingSockets, EveryEvaluationSendsFromANewSocketAfterClosingTheOld) {
    FlingRig rig;
    rig.AimAtPeer();
    const auto before = udp::seam::Snapshot();
    // Taken before the first evaluation, as the channel has no socket until then.
    const Holdings held;
    rig.channel->GetFloat();
    const SOCKET first = udp::seam::LastSend().socket;
    EXPECT_TRUE(udp::seam::IsOpen(first));
    rig.channel->GetFloat();
    const auto after = udp::seam::Snapshot();
    EXPECT_EQ(after.socketsOpened - before.socketsOpened, 2);
    EXPECT_EQ(after.socketsClosed - before.socketsClosed, 1);
    EXPECT_EQ(udp::seam::OpenSockets(), held.sockets + 1);
    // The second socket is checked for being open, not for differing from the first, because a
    // system may give a closed handle's number out again.
    EXPECT_TRUE(udp::seam::IsOpen(udp::seam::LastSend().socket));
    Bytes bytes;
    // Both datagrams must arrive, the first one too, although its socket was closed before it was
    // read here.
    EXPECT_TRUE(rig.peer.Receive(bytes, udp_testing::deliveryTimeoutMilliseconds));
    EXPECT_TRUE(rig.peer.Receive(bytes, udp_testing::deliveryTimeoutMilliseconds));
}

TEST(PortflingFailures, SendFailureReportsTheNegatedError) {
    FlingRig rig;
    rig.AimAtPeer();
    SinkCapture sinks;
    // Fails one call only, with error 10065. The evaluation turns it into -10065, and the next one
    // sends normally because each evaluation makes a new socket.
    udp::seam::FailNext(udp::seam::Call::Send, WSAEHOSTUNREACH);
    EXPECT_EQ(rig.channel->GetFloat(), -10065.0f);
    EXPECT_EQ(rig.channel->StoredValue(), -10065.0f);
    EXPECT_EQ(sinks.Texts(SinkLevel::Debug), std::vector<std::string>{"Portfling: sendto failed-10065"});
    // The next evaluation sends again.
    EXPECT_EQ(rig.SendOne(), Bytes{});
}

TEST(PortflingFailures, NoSocketMakesTheSendFail) {
    FlingRig rig;
    rig.AimAtPeer();
    SinkCapture sinks;
    const Holdings before;
    // The socket call fails with WSAEMFILE, but that is not the error reported. The channel goes
    // on to send on the invalid handle, and the status is the 10038 of that send, "not a socket".
    udp::seam::FailNext(udp::seam::Call::Socket, WSAEMFILE);
    EXPECT_EQ(rig.channel->GetFloat(), -10038.0f);
    EXPECT_EQ(sinks.Texts(SinkLevel::Debug), std::vector<std::string>{"Portfling: sendto failed-10038"});
    EXPECT_EQ(udp::seam::OpenSockets(), before.sockets) << "it holds no socket";
    EXPECT_TRUE(udp_testing::Quiet(rig.peer));
}

TEST(PortflingFailures, FailedStartupSendsNothingEver) {
    const Holdings before;
    const auto counts = udp::seam::Snapshot();
    SinkCapture sinks;
    // Armed before the rig exists, because a Portfling starts up the socket library in its
    // constructor and not at the first evaluation.
    udp::seam::FailNext(udp::seam::Call::Startup, WSASYSNOTREADY);
    {
        FlingRig rig;
        const std::string number = std::to_string(rig.channel->InstanceNumber());
        EXPECT_EQ(sinks.Texts(SinkLevel::Debug),
                  (std::vector<std::string>{"instance= " + number, "Portfling -> " + number,
                                            "Portfling: WSAstartup failed: -10091"}));
        EXPECT_EQ(udp::seam::OpenStartups(), before.startups) << "it holds no start-up";
        // Port, mode and text are all in place, so a working channel would send "never" now. Only
        // the failed start-up can be what holds it back.
        rig.AimAtPeer();
        rig.LinkMode(0);
        rig.text.SetText("never");
        host::LinkChild(*rig.channel, Portfling::textSlot, &rig.text);
        // Twice, to show that the status stays and that no evaluation tries the start-up again.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(rig.channel->GetFloat(), -10091.0f);
            EXPECT_EQ(rig.channel->StoredValue(), -10091.0f);
        }
        EXPECT_TRUE(udp_testing::Quiet(rig.peer));
        EXPECT_EQ(udp::seam::Snapshot().socketsOpened, counts.socketsOpened);
    }
    // Counted after the rig is gone, so the destructor is included. Start-ups and clean-ups must
    // pair, and a failed start-up counts as none.
    EXPECT_EQ(udp::seam::Snapshot().cleanups, counts.cleanups) << "no clean-up follows a failed start-up";
    EXPECT_TRUE(Holdings() == before);
}

TEST(PortflingVerbose, StartupVersionLines) {
    SinkCapture sinks;
    // The flag belongs to the class, so it has to be set before the rig is constructed, which is
    // when the version lines are written. It is cleared again because other tests compare complete
    // lists of lines.
    Portfling::verbose = true;
    { FlingRig rig; }
    Portfling::verbose = false;
    // Both parts of the version reported by the start-up are 2, which is Winsock 2.2.
    EXPECT_TRUE(sinks.Contains("Portfling: WSAstartup LO: 2"));
    EXPECT_TRUE(sinks.Contains("Portfling: WSAstartup HI: 2"));
}

TEST(PortflingLifetime, DestructionClosesTheSocketAndEndsTheStartup) {
    const Holdings before;
    SinkCapture sinks;
    {
        FlingRig rig;
        // The start-up is held from construction on, while the socket comes only with the first
        // evaluation below.
        EXPECT_EQ(udp::seam::OpenStartups(), before.startups + 1);
        rig.AimAtPeer();
        rig.channel->GetFloat();
        EXPECT_EQ(udp::seam::OpenSockets(), before.sockets + 1);
        // Drops the lines of construction and sending, so that the destructor's line must be the
        // only debug line left.
        sinks.Clear();
    }
    EXPECT_EQ(sinks.Texts(SinkLevel::Debug), std::vector<std::string>{"Portfling: destructor call ..."});
    EXPECT_TRUE(Holdings() == before);
}

// Three channels share one socket and one start-up: the original, a copy-constructed one and an
// assigned one. The rounds differ in what happens first: the original dies, all three send again,
// or both copies die. Each round must end with exactly what was held before it.
TEST(PortflingLifetime, CopiesReleaseEachSocketAndStartupOnce) {
    using Channel = udp_testing::Exposed<Portfling>;
    const Holdings before;
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        FlingRig rig;
        rig.AimAtPeer();
        rig.channel->GetFloat();
        auto copy = std::make_unique<Channel>(*rig.channel);
        // This channel begins with a start-up of its own. The count of one below shows that the
        // assignment ended it and took a share of the original's instead.
        auto assigned = testing_support::MakeChannel<Channel>();
        *assigned = *rig.channel;
        EXPECT_EQ(udp::seam::OpenStartups(), before.startups + 1);
        EXPECT_EQ(udp::seam::OpenSockets(), before.sockets + 1);
        if (order == 0) {
            rig.channel.reset();
        } else if (order == 1) {
            // Each copy replaces only its own share of the socket.
            copy->GetFloat();
            // The count goes from one to three in steps: the copy lets go of the shared socket and
            // opens its own, making two, and the assigned channel does the same, making three. The
            // original is then the last holder, so its evaluation closes the shared socket and
            // opens another: still three.
            assigned->GetFloat();
            rig.channel->GetFloat();
            EXPECT_EQ(udp::seam::OpenSockets(), before.sockets + 3);
        } else {
            copy.reset();
            assigned.reset();
        }
        // The original is gone only in the first round, where the copy takes its place. In the
        // other two the original is still there.
        Channel& survivor = rig.channel ? *rig.channel : *copy;
        EXPECT_GE(survivor.GetFloat(), 0.0f);
        // Some of these are already empty, depending on the round; resetting an empty pointer does
        // nothing.
        rig.channel.reset();
        copy.reset();
        assigned.reset();
        EXPECT_TRUE(Holdings() == before);
    }
}

}  // namespace
