// Evaluation allocates nothing: each of the seven channels, in a steady graph, over every mode
// and failure path it has, evaluated once to warm up and then again while every heap allocation
// of the process is counted. The warm-up lets the host's data channels grow to the values they
// hold; after it, the same values arriving again must cost nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "osc/packetsmith.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/allocation_counter.h"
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

namespace {

// The rounds are added up and the total is held against 0, so a single allocation in one of the 25
// rounds is enough to fail a case.
constexpr int measuredRounds = 25;

// Runs `prepare` then `evaluate` once to warm up, then `measuredRounds` times with only
// `evaluate` counted, checking `arrived` after each round when given. Returns the count.
struct NoAllocationSteady {
    // The caller's lambdas are wrapped in std::function before the first Start, so storage those
    // wrappers take is not counted. The warm-up pass is not checked with `arrived`; a test whose
    // outputs pile up has to clear them in `prepare`.
    std::int64_t operator()(const std::function<void()>& prepare, const std::function<void()>& evaluate,
                            const std::function<bool()>& arrived = nullptr) const {
        prepare();
        evaluate();
        std::int64_t total = 0;
        for (int round = 0; round < measuredRounds; ++round) {
            prepare();
            // Counting starts only after `prepare`, which may set texts, fill buffers or send
            // datagrams and is free to allocate.
            allocation_counter::Start();
            evaluate();
            total += allocation_counter::Stop();
            // Runs after Stop, so a check may allocate, as Portfling's does when it receives into
            // a vector. EXPECT rather than ASSERT, because ASSERT returns without a value and this
            // function returns the count.
            if (arrived) {
                EXPECT_TRUE(arrived()) << "round " << round << " did not do its work";
            }
        }
        return total;
    }
};

// Fixture for the tests below. It holds the sink for the whole test, so lines reported during
// counted evaluations go to a sink that adds nothing to the count.
class NoAllocation : public ::testing::Test {
protected:
    // Holds no state, so the tests that make their own `steady` measure in the same way.
    NoAllocationSteady Steady;
    // Lines are only counted, so that the sink itself allocates nothing.
    CountingSink sink;
};

// The counter itself: a test that cannot fail is worth nothing.
TEST_F(NoAllocation, CounterSeesAllocations) {
    allocation_counter::Start();
    // The volatile pointer keeps the compiler from dropping the new and delete pair, which the
    // language lets it do. The expected 1 also shows that freeing is not counted.
    int* volatile array = new int[100];
    delete[] array;
    EXPECT_EQ(allocation_counter::Stop(), 1);
    // Plain malloc is checked only where the counter can see it; elsewhere only operator new is
    // proved here.
    if (allocation_counter::CountsMalloc()) {
        allocation_counter::Start();
        void* volatile bytes = std::malloc(10);
        std::free(bytes);
        EXPECT_EQ(allocation_counter::Stop(), 1);
    }
    // An empty interval must read 0: the counts of 1 above must not carry over into the next
    // Start.
    allocation_counter::Start();
    EXPECT_EQ(allocation_counter::Stop(), 0);
}

// ---- Packetsmith: every kind of argument, and every address failure ----

TEST_F(NoAllocation, Packetsmith) {
    auto smith = MakeChannel<Packetsmith>();
    host::BufferChannel out;
    host::TextChannel address("/a/b");
    host::TextChannel typeTags;
    // The channel names matter: a Value argument's type follows from its child's name, as in the
    // worked examples, where "int" gives an int32 and "float" a float32.
    host::ValueChannel intArg(7.9f), floatArg(1.5f);
    intArg.SetChannelName("index");
    floatArg.SetChannelName("x");
    host::VectorChannel vector;
    vector.SetVector({1, 2, 3});
    host::TextChannel text("hello"), noText;
    host::MatrixChannel matrix;
    host::BufferChannel bufferArg;
    host::LinkChild(*smith, Packetsmith::bufferSlot, &out);
    host::LinkChild(*smith, Packetsmith::addressSlot, &address);
    // The argument slot takes any number of children, here seven in a row. `noText` and
    // `bufferArg` are linked without ever being filled, so empty arguments are evaluated too.
    for (A3d_Channel* a : std::initializer_list<A3d_Channel*>{&intArg, &floatArg, &vector, &text, &noText, &matrix, &bufferArg})
        host::LinkChild(*smith, Packetsmith::argumentSlot, a);
    host::LinkChild(*smith, Packetsmith::typeTagSlot, &typeTags);

    // 91 characters with the slash. Kept in a named string because the loop below holds only its
    // c_str().
    const std::string longAddress = "/" + std::string(90, 'a');
    for (const char* a : {"/a/b", "abc", "", longAddress.c_str()}) {
        SCOPED_TRACE(a);
        float status = 0;
        EXPECT_EQ(Steady([&] { address.SetText(a); }, [&] { status = smith->GetFloat(); }), 0);
        // True for "/a/b" alone: "abc" does not start with a slash, "" has the terminating zero as
        // its first character, and the long address is excluded by the second test. That test
        // compares characters, not pointers, since one side is a std::string.
        EXPECT_EQ(status >= 8.0f, a[0] == '/' && a != longAddress);
    }
    EXPECT_EQ(Steady([&] { address.SetText(nullptr); }, [&] { smith->GetFloat(); }), 0);
    // The address set next is a valid one, so the missing Buffer is the only thing wrong in this
    // case.
    host::ClearSlot(*smith, Packetsmith::bufferSlot);
    EXPECT_EQ(Steady([&] { address.SetText("/go"); }, [&] { smith->GetFloat(); }), 0) << "Buffer missing";
    host::ClearSlot(*smith, Packetsmith::addressSlot);
    // The slots are cleared one after the other and not linked again, so Buffer and address are
    // both missing here.
    EXPECT_EQ(Steady([] {}, [&] { smith->GetFloat(); }), 0) << "address child missing";
}

// ---- Argsifter: every message kind and every refusal ----

TEST_F(NoAllocation, Argsifter) {
    // Two Text and two Value children: the cases with three strings or three floats below
    // therefore carry one more than there is room for.
    auto sifter = MakeChannel<Argsifter>();
    host::BufferChannel input;
    host::TextChannel address, typeTags, texts[2];
    host::ValueChannel values[2];
    host::LinkChild(*sifter, Argsifter::bufferSlot, &input);
    host::LinkChild(*sifter, Argsifter::addressSlot, &address);
    for (auto& t : texts) host::LinkChild(*sifter, Argsifter::textSlot, &t);
    for (auto& v : values) host::LinkChild(*sifter, Argsifter::valueSlot, &v);
    host::LinkChild(*sifter, Argsifter::typeTagSlot, &typeTags);

    // Address and type tags take 4 bytes each, and the resize fills the other 1510 with 'z', so
    // the string argument meets no zero before the packet ends.
    Bytes unterminated = Message("/s", "s");
    unterminated.resize(1518, 'z');
    // The sizes sit on the limits: the unterminated string fills 1518 bytes, the largest packet
    // accepted, and "too large" is one byte more. "underflow" stops after the comma, at 5 bytes,
    // and "long type tags" promises 140 floats but carries none.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"f i s", Message("/a", "fis", {OscFloat(1), OscInt(7), OscString("hi")})},
        {"no arguments", Message("/go", "")},
        {"more values than children", Message("/v", "fff", {OscFloat(1), OscFloat(2), OscFloat(3)})},
        {"more strings than children", Message("/t", "sss", {OscString("a"), OscString("bb"), OscString("ccc")})},
        {"unknown tag", Message("/u", "fxf", {OscFloat(1), OscFloat(2)})},
        {"no comma", Concat({OscString("/n"), OscString("ff"), OscFloat(1)})},
        {"long address", Message("/" + std::string(130, 'a'), "f", {OscFloat(1)})},
        {"long type tags", Message("/l", std::string(140, 'f'))},
        {"unterminated string", unterminated},
        {"bundle", Bundle({Message("/go", "")})},
        {"bad first byte", Bytes{'x', 0, 0, 0, ',', 0, 0, 0}},
        {"underflow", Bytes{'/', 0, 0, 0, ','}},
        {"too large", Bytes(1519, '/')},
    };
    for (const auto& [name, packet] : cases) {
        SCOPED_TRACE(name);
        // The Buffer is refilled before each pass, so every round decodes the same complete
        // packet, and the cost of filling it is not counted.
        EXPECT_EQ(Steady([&] { input.SetData(packet.data(), static_cast<std::int32_t>(packet.size())); },
                         [&] { sifter->GetFloat(); }),
                  0);
    }
    host::ClearSlot(*sifter, Argsifter::bufferSlot);
    EXPECT_EQ(Steady([] {}, [&] { sifter->GetFloat(); }), 0) << "Buffer missing";
}

// ---- Bundlesieve: a real Argsifter and a processing tree, every walk ----

TEST_F(NoAllocation, BundlesieveWithArgsifter) {
    testing_support::DecodingGraph graph;
    // Stands in for the processing tree and counts its calls; it is read once, after all the
    // cases.
    RunCounter tree;
    graph.LinkTree(tree);
    auto& sieve = graph.sieve;
    A3d_BufferChannel& packetBuffer = graph.packet;

    // 8 bytes of padded address, 4 of type tags and 884 of string with its padding make 896, which
    // is past the 800 named in the case below.
    Bytes big = Message("/big", "s", {OscString(std::string(880, 'b'))});
    // The malformed cases each break one thing: "lying element size" announces 400 bytes where 8
    // follow, and "short bundle" stops at 10 bytes, inside the 16-byte bundle header. In "element
    // without arguments aborts" the decoder's result 0 ends the walk.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"three elements", Bundle({Message("/a", "f", {OscFloat(1)}), Message("/bb", "s", {OscString("hi")}),
                                   Message("/ccc", "i", {OscInt(3)})})},
        {"single message", Message("/one", "f", {OscFloat(2)})},
        {"empty bundle", Bundle({})},
        {"nested", Bundle({Message("/a", "f", {OscFloat(1)}), Bundle({Message("/b", "f", {OscFloat(2)})})})},
        {"element without arguments aborts", Bundle({Message("/go", "")})},
        {"element larger than 800 bytes", Bundle({big})},
        {"lying element size", Concat({OscString("#bundle"), Bytes(8, 0), OscInt(400), Message("/go", "")})},
        {"short bundle", Bytes{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0}},
        {"bad start", Bytes{'?', 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& [name, packet] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Steady([&] { packetBuffer.SetData(packet.data(), static_cast<std::int32_t>(packet.size())); },
                         [&] { sieve->GetFloat(); }),
                  0);
    }
    // Without this, a sieve that never reached the tree would allocate nothing and pass every case
    // above.
    EXPECT_GT(tree.runs, 0);
}

// ---- Dotdabber: a pixel in range, clamped, and a call refused once per frame ----

TEST_F(NoAllocation, Dotdabber) {
    auto dabber = MakeChannel<Dotdabber>();
    host::TextureChannel texture;
    host::Texture* t = texture.CreateTexture(4, 4);
    host::ValueChannel row(1), col(2), r(1), g(0.5f), b(0), a(1);
    host::LinkChild(*dabber, Dotdabber::textureSlot, &texture);
    // The children take slots 1 to 6 in the order of the list: row, column, then the four colour
    // values.
    int slot = 1;
    for (A3d_Channel* c : std::initializer_list<A3d_Channel*>{&row, &col, &r, &g, &b, &a}) host::LinkChild(*dabber, slot++, c);

    // `before` notes the texture's lock count and `locked` asks whether it has grown since, so
    // each round must have locked the texture anew. Both read `t`, so they are of use only until
    // the texture is released.
    int locks = 0;
    auto locked = [&] { return t->GetRecord().locks > locks; };
    auto before = [&] { locks = t->GetRecord().locks; };
    EXPECT_EQ(Steady(before, [&] { dabber->CallChannel(); }, locked), 0);
    // On a 4 by 4 texture, 10 lies past the end and -3 before the start, so both sides are
    // covered. `locked` still has to hold: the pixel is moved into range, not skipped.
    row.SetFloat(10);
    col.SetFloat(-3);
    EXPECT_EQ(Steady(before, [&] { dabber->CallChannel(); }, locked), 0) << "clamped";
    host::SetOncePerFrame(*dabber, true);
    host::AdvanceRenderCount();
    // Uses up this frame's one call. The render count is not advanced again, so the warm-up and
    // the 25 rounds that follow are all further calls in the same frame.
    dabber->CallChannel();
    EXPECT_EQ(Steady([] {}, [&] { dabber->CallChannel(); }), 0) << "refused once per frame";
    // Lifted again, so that the last case gets as far as the missing texture instead of being
    // refused as a repeat.
    host::SetOncePerFrame(*dabber, false);
    texture.ReleaseTexture();
    EXPECT_EQ(Steady([] {}, [&] { dabber->CallChannel(); }), 0) << "no texture";
}

// ---- The receivers: one datagram per evaluation, in every decode mode ----

// A receiving channel bound to a free loopback port, with every output linked and a peer that
// sends to it.
template <typename Reader>
class ReceiverGraph {
public:
    ReceiverGraph() : channel(MakeChannel<Reader>()), ip("127.0.0.1"), port(testing_support::FreeUdpPort()) {
        host::LinkChild(*channel, udp::localIpSlot, &ip);
        host::LinkChild(*channel, udp::localPortSlot, &port);
        host::LinkChild(*channel, udp::decodeModeSlot, &mode);
        host::LinkChild(*channel, udp::textSlot, &text3);
        host::LinkChild(*channel, udp::valueSlot, &value4);
        host::LinkChild(*channel, udp::vectorSlot, &vector5);
        host::LinkChild(*channel, udp::matrixSlot, &matrix6);
        host::LinkChild(*channel, udp::senderIpSlot, &senderIp);
        host::LinkChild(*channel, udp::senderPortSlot, &senderPort);
        // The first evaluation binds; nothing is waiting yet.
        channel->GetFloat();
        // The peer is a member and so already built when the constructor's body runs; the socket
        // opened last is then the one the evaluation above made. Nothing may open another between
        // the two lines.
        socket = udp::seam::NewestSocket();
    }
    // A float holds every port number up to 65535 exactly, so the conversion loses nothing.
    std::uint16_t Port() { return static_cast<std::uint16_t>(port.GetFloat()); }
    // Sends `bytes` and waits (bounded) until the datagram is waiting at the channel's socket.
    void Send(const Bytes& bytes) {
        // No port is -1, so `Took` can only hold if the evaluation after this has written the
        // sender port itself.
        senderPort.SetFloat(-1);
        ASSERT_TRUE(peer.SendTo(Port(), bytes));
        // Without the wait, an evaluation could run before the datagram is there and measure an
        // idle pass. A failed ASSERT leaves only this function; `Took` then fails the round as
        // well.
        ASSERT_TRUE(udp::seam::WaitReadable(socket, 2000));
    }
    // The sender outputs are written for every datagram taken, whatever the mode made of it.
    bool Took() { return senderPort.GetFloat() == static_cast<float>(peer.Port()); }

    std::unique_ptr<Reader> channel;
    host::TextChannel ip;
    host::ValueChannel port;
    host::ValueChannel mode;
    host::TextChannel text3;
    host::ValueChannel value4;
    host::VectorChannel vector5;
    host::MatrixChannel matrix6;
    host::TextChannel senderIp;
    host::ValueChannel senderPort;
    testing_support::UdpPeer peer;
    // The channel's socket, kept only to wait on; this class does not close it.
    SOCKET socket;
};

// Every case below: the datagram sent before each evaluation, only the evaluation counted, and
// each round checked to have taken its datagram.
template <typename Reader>
std::int64_t SteadyReceive(NoAllocationSteady& steady, ReceiverGraph<Reader>& g, const Bytes& datagram) {
    // One datagram is sent and one taken in each pass, so nothing queues up from round to round or
    // into the next case.
    return steady([&] { g.Send(datagram); }, [&] { g.channel->GetFloat(); }, [&] { return g.Took(); });
}

TEST_F(NoAllocation, PortcatchEveryMode) {
    ReceiverGraph<Portcatch> g;
    host::BufferChannel buffer7;
    // The shared graph links only the slots both receivers have. This one is added after the port
    // is bound, which happened in the graph's constructor.
    host::LinkChild(*g.channel, Portcatch::bufferSlot, &buffer7);
    ASSERT_TRUE(g.peer.Ok());

    // Each case is a decode mode, a name and the datagram. Wrong sizes are measured against native
    // floats: a value is 4 bytes, so 3 do not fit, and a matrix is 64, so two floats with 8 do
    // not. Took holds for the refused ones too, since the sender outputs do not depend on the
    // mode.
    const std::vector<std::tuple<float, const char*, Bytes>> cases = {
        {0, "text", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {0, "text with a zero inside", Bytes{'a', 'b', 0, 'c', 'd'}},
        {0, "empty datagram", Bytes{}},
        {0, "1518 bytes without a zero", Bytes(1518, 'q')},
        {1, "value", NativeFloats({1})},
        {1, "value of the wrong size", Bytes{1, 2, 3}},
        {2, "vector", NativeFloats({1, 2, 3})},
        {3, "matrix", NativeFloats({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
        {3, "matrix of the wrong size", NativeFloats({1, 2})},
        {4, "OSC", Message("/a", "f", {OscFloat(1)})},
        {5, "hex", Bytes{0x41, 0x0A, 0xFF}},
        {5, "hex of 1518 bytes", Bytes(1518, 0xAB)},
        {6, "buffer", Bytes(100, 7)},
        {6, "buffer of 1518 bytes", Bytes(1518, 9)},
        {7, "mode out of range", Bytes{1}},
        {-1, "negative mode", Bytes{1}},
    };
    NoAllocationSteady steady;
    for (const auto& [mode, name, datagram] : cases) {
        SCOPED_TRACE(name);
        g.mode.SetFloat(mode);
        EXPECT_EQ(SteadyReceive(steady, g, datagram), 0);
    }
    // Every datagram sent above has been taken, so the queue is empty and these passes find
    // nothing.
    EXPECT_EQ(steady([] {}, [&] { g.channel->GetFloat(); }), 0) << "nothing waiting";
    // A datagram too long for the area is refused; a receive failure ends the listening. Neither
    // costs an allocation, nor does the failed state after it.
    const Bytes oversized(1519, 1);
    // `Took` is not used for this case; the status of the last round is checked instead.
    auto sendOversized = [&] {
        g.peer.SendTo(g.Port(), oversized);
        ASSERT_TRUE(udp::seam::WaitReadable(g.socket, 2000));
    };
    float status = 0;
    EXPECT_EQ(steady(sendOversized, [&] { status = g.channel->GetFloat(); }), 0) << "oversized datagram";
    // The negated Winsock number for a message that is too long, WSAEMSGSIZE.
    EXPECT_EQ(status, -10040.0f);
    // Must come after every case that receives, because the channel stops listening once this
    // failure has struck.
    udp::seam::FailNext(udp::seam::Call::Receive, 10050);
    EXPECT_EQ(steady([] {}, [&] { g.channel->GetFloat(); }), 0) << "receive failure, then failed state";
    // A later evaluation still returns the failure's number, so the rounds above ran in the failed
    // state and did not start listening again.
    EXPECT_EQ(g.channel->GetFloat(), -10050.0f);
}

TEST_F(NoAllocation, HarkportEveryMode) {
    ReceiverGraph<Harkport> g;
    host::TextChannel address7;
    host::LinkChild(*g.channel, Harkport::addressSlot, &address7);
    ASSERT_TRUE(g.peer.Ok());

    // The message is built with 1600 letters and then cut to 1518 bytes, which takes off the
    // string's terminating zero: 8 bytes of address and type tags are left, followed by 1510
    // letters.
    Bytes longString = Message("/s", "s", {OscString(std::string(1600, 'L'))});
    longString.resize(1518);
    // Argument lists that fit the outputs stand beside near misses: a float with four stray bytes
    // behind it, four floats instead of three, and an address of 201 characters.
    const std::vector<std::tuple<float, const char*, Bytes>> cases = {
        {0, "one float", Message("/a", "f", {OscFloat(1)})},
        {0, "one int", Message("/a", "i", {OscInt(5)})},
        {0, "one float and four more bytes", Concat({Message("/a", "f", {OscFloat(1)}), OscInt(0)})},
        {0, "three floats", Message("/pos", "fff", {OscFloat(1), OscFloat(2), OscFloat(0.5f)})},
        {0, "int and string", Message("/x", "is", {OscInt(5), OscString("ab")})},
        {0, "string", Message("/s", "s", {OscString("hello")})},
        {0, "string, string, float", Message("/s", "ssf", {OscString("hi"), OscString("yo"), OscFloat(1)})},
        {0, "string of 1518 bytes", longString},
        {0, "no arguments", Message("/go", "")},
        {0, "four floats", Message("/a", "ffff", {OscFloat(1), OscFloat(2), OscFloat(3), OscFloat(4)})},
        {0, "long address", Message("/" + std::string(200, 'a'), "f", {OscFloat(1)})},
        {0, "empty datagram", Bytes{}},
        {0, "bundle", Bundle({Message("/go", "")})},
        {1, "hex", Message("/a", "f", {OscFloat(1)})},
        {1, "hex of 1518 bytes", Bytes(1518, 0x5A)},
        {2, "mode out of range", Message("/a", "f", {OscFloat(1)})},
    };
    NoAllocationSteady steady;
    for (const auto& [mode, name, datagram] : cases) {
        SCOPED_TRACE(name);
        g.mode.SetFloat(mode);
        EXPECT_EQ(SteadyReceive(steady, g, datagram), 0);
    }
    EXPECT_EQ(steady([] {}, [&] { g.channel->GetFloat(); }), 0) << "nothing waiting";
}

// A receiver whose port is taken fails its bind; its evaluations from then on allocate nothing.
TEST_F(NoAllocation, ReceiverAfterFailedBind) {
    // Holds the port for the whole test. Declared before the receiver, it is also destroyed after
    // it, so the port never comes free while the receiver exists.
    testing_support::UdpPeer holder;
    auto catcher = MakeChannel<Portcatch>();
    host::TextChannel ip("127.0.0.1");
    host::ValueChannel port(holder.Port());
    host::LinkChild(*catcher, udp::localIpSlot, &ip);
    host::LinkChild(*catcher, udp::localPortSlot, &port);
    // The bind is tried and fails here, outside the measurement, so the warm-up below is already
    // an evaluation in the failed state.
    EXPECT_LT(catcher->GetFloat(), 0.0f);
    NoAllocationSteady steady;
    EXPECT_EQ(steady([] {}, [&] { catcher->GetFloat(); }), 0);
}

// ---- Portfling: every encode mode, each datagram checked to arrive ----

TEST_F(NoAllocation, PortflingEveryMode) {
    testing_support::UdpPeer target;
    ASSERT_TRUE(target.Ok());
    auto fling = MakeChannel<Portfling>();
    host::TextChannel ip("127.0.0.1");
    host::ValueChannel port(target.Port()), mode;
    host::TextChannel text("hello");
    host::ValueChannel value(1.0f);
    host::VectorChannel vector;
    vector.SetVector({1, 2, 3});
    host::MatrixChannel matrix;
    host::BufferChannel buffer;
    const Bytes bytes(1518, 0x42);
    buffer.SetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    // The array's order is the slot order, from the address in slot 0 to the Buffer in slot 7.
    A3d_Channel* children[] = {&ip, &port, &mode, &text, &value, &vector, &matrix, &buffer};
    for (int slot = 0; slot < 8; ++slot) host::LinkChild(*fling, slot, children[slot]);

    Bytes received;
    // Waits up to two seconds for the round's datagram. `received` may grow here, because the
    // count has been stopped by then.
    auto arrived = [&] { return target.Receive(received, 2000); };
    NoAllocationSteady steady;
    for (float m : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, -1.0f}) {
        SCOPED_TRACE(m);
        mode.SetFloat(m);
        // Draining first matters: the warm-up's datagram is never received by `arrived`, and if it
        // stayed queued, each round would be credited with the datagram of the one before.
        EXPECT_EQ(steady([&] { target.Drain(); }, [&] { fling->GetFloat(); }, arrived), 0);
    }
    // Every data child missing: empty datagrams, and the Buffer-missing line in mode 4.
    for (int slot = 3; slot < 8; ++slot) host::ClearSlot(*fling, slot);
    for (float m : {0.0f, 4.0f}) {
        SCOPED_TRACE(m);
        mode.SetFloat(m);
        // `arrived` is still required: with its data child missing, the channel has to send an
        // empty datagram, not skip the send.
        EXPECT_EQ(steady([&] { target.Drain(); }, [&] { fling->GetFloat(); }, arrived), 0);
    }
}

}  // namespace
