// Interoperation with an independent OSC implementation, liblo: its oscsend tool talks to
// Harkport, its library sends a bundle through Portcatch into Bundlesieve and Argsifter, and a
// liblo server receives what Packetsmith builds and Portfling sends. Loopback only, ports the
// system picks, every wait bounded.
#include <gtest/gtest.h>
#include <lo/lo.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "osc/packetsmith.h"
#include "tests/support/decoding_graph.h"
#include "tests/support/sink_capture.h"
#include "tests/udp/udp_rig.h"
#include "udp/harkport.h"
#include "udp/portcatch.h"
#include "udp/portfling.h"

namespace {

using udp_testing::ReaderRig;

// Runs liblo's oscsend towards 127.0.0.1:`port`; true when it ran and sent. Bounded: the tool
// sends one datagram and ends, and `timeout` ends it anyway.
bool OscSend(std::uint16_t port, const std::string& arguments) {
    const std::string command = "timeout 10 oscsend 127.0.0.1 " + std::to_string(port) + " " + arguments;
    return std::system(command.c_str()) == 0;
}

class OscsendToHarkport : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v oscsend >/dev/null") != 0) GTEST_SKIP() << "liblo-tools' oscsend is not installed";
        ASSERT_TRUE(rig.Listen());
    }
    // oscsend's message, received by one evaluation.
    float Receive(const std::string& arguments) {
        EXPECT_TRUE(OscSend(rig.port, arguments)) << arguments;
        EXPECT_TRUE(udp::seam::WaitReadable(rig.socket, udp_testing::deliveryTimeoutMilliseconds));
        return rig.channel->GetFloat();
    }

    ReaderRig<Harkport> rig;
};

TEST_F(OscsendToHarkport, Float) {
    EXPECT_EQ(Receive("/synth/freq f 440.5"), 2.0f);
    EXPECT_STREQ(rig.children.pattern.GetText(), "/synth/freq");
    EXPECT_EQ(rig.children.value.GetFloat(), 440.5f);
    EXPECT_STREQ(rig.children.senderIp.GetText(), "127.0.0.1");
}

TEST_F(OscsendToHarkport, Int) {
    EXPECT_EQ(Receive("/count i -42"), 2.0f);
    EXPECT_STREQ(rig.children.pattern.GetText(), "/count");
    EXPECT_EQ(rig.children.value.GetFloat(), -42.0f);
}

TEST_F(OscsendToHarkport, ThreeFloats) {
    EXPECT_EQ(Receive("/pos fff 1 -2 0.5"), 3.0f);
    EXPECT_STREQ(rig.children.pattern.GetText(), "/pos");
    const A3d_Vector v = rig.children.vector.GetVector();
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 0.5f);
}

TEST_F(OscsendToHarkport, String) {
    // A string leaves the status as the previous evaluation left it: here it found nothing.
    EXPECT_EQ(Receive("/name s hello"), 0.0f);
    EXPECT_STREQ(rig.children.pattern.GetText(), "/name");
    EXPECT_STREQ(rig.children.text.GetText(), "hello");
}

// The processing tree of a Bundlesieve: records what the Argsifter shows at each run.
class Recorder : public A3d_Channel {
public:
    struct Run {
        std::string address;
        std::string text;
        float values[2];
    };
    // `values`: the first two value children.
    Recorder(A3d_TextChannel& address, A3d_TextChannel& text, host::ValueChannel* values)
        : address_(address), text_(text), values_(values) {}
    void CallChannel() noexcept override {
        const char* a = address_.GetText();
        const char* t = text_.GetText();
        runs.push_back({a ? a : "", t ? t : "", {values_[0].GetFloat(), values_[1].GetFloat()}});
    }
    std::vector<Run> runs;

private:
    A3d_TextChannel& address_;
    A3d_TextChannel& text_;
    host::ValueChannel* values_;
};

TEST(LibloBundleToPortcatch, BundleFeedsBundlesieveAndArgsifter) {
    ReaderRig<Portcatch> rig;
    ASSERT_TRUE(rig.Listen());
    rig.LinkMode(6);

    // The Portcatch's Buffer is the graph's input.
    testing_support::DecodingGraph graph{1, 2};
    host::ClearSlot(*rig.channel, Portcatch::bufferSlot);
    ASSERT_EQ(host::LinkChild(*rig.channel, Portcatch::bufferSlot, &graph.packet), host::LinkResult::Linked);
    Recorder tree(graph.address, graph.texts[0], graph.values);
    graph.LinkTree(tree);

    lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_message first = lo_message_new();
    lo_message_add_float(first, 1.5f);
    lo_message_add_string(first, "ab");
    lo_bundle_add_message(bundle, "/one", first);
    lo_message second = lo_message_new();
    lo_message_add_int32(second, 7);
    lo_message_add_float(second, 2.5f);
    lo_bundle_add_message(bundle, "/two", second);
    lo_address target = lo_address_new("127.0.0.1", std::to_string(rig.port).c_str());
    const int sent = lo_send_bundle(target, bundle);
    const std::size_t length = lo_bundle_length(bundle);
    lo_address_free(target);
    lo_bundle_free_recursive(bundle);
    ASSERT_EQ(sent, static_cast<int>(length));

    ASSERT_TRUE(udp::seam::WaitReadable(rig.socket, udp_testing::deliveryTimeoutMilliseconds));
    EXPECT_EQ(rig.channel->GetFloat(), static_cast<float>(length));
    EXPECT_EQ(graph.packet.GetSize(), static_cast<std::int32_t>(length));

    EXPECT_EQ(graph.sieve->GetFloat(), 2.0f);
    ASSERT_EQ(tree.runs.size(), 2u);
    EXPECT_EQ(tree.runs[0].address, "/one");
    EXPECT_EQ(tree.runs[0].text, "ab");
    EXPECT_EQ(tree.runs[0].values[0], 1.5f);
    EXPECT_EQ(tree.runs[1].address, "/two");
    EXPECT_EQ(tree.runs[1].values[0], 7.0f);
    EXPECT_EQ(tree.runs[1].values[1], 2.5f);
}

// What a liblo server received: one message's path, type tags and arguments.
struct Received {
    int messages = 0;
    std::string path;
    std::string types;
    std::vector<float> numbers;
    std::vector<std::string> strings;
};

int RecordMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* context) {
    auto& received = *static_cast<Received*>(context);
    ++received.messages;
    received.path = path;
    received.types = types;
    // liblo lays arguments out 4-byte aligned, less than its argument union asks for: read the
    // bytes, not the union's members.
    for (int i = 0; i < argc; ++i) {
        const char* bytes = reinterpret_cast<const char*>(argv[i]);
        if (types[i] == 'f') {
            float f;
            std::memcpy(&f, bytes, sizeof f);
            received.numbers.push_back(f);
        } else if (types[i] == 'i') {
            std::int32_t n;
            std::memcpy(&n, bytes, sizeof n);
            received.numbers.push_back(static_cast<float>(n));
        } else if (types[i] == 's') {
            received.strings.push_back(bytes);
        }
    }
    return 0;
}

TEST(PacketsmithThroughPortflingToLiblo, MessageArrivesWithItsAddressAndValues) {
    lo_server server = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
    ASSERT_NE(server, nullptr);
    Received received;
    lo_server_add_method(server, nullptr, nullptr, RecordMessage, &received);
    const int serverPort = lo_server_get_port(server);

    host::BufferChannel buffer;
    host::TextChannel address("/mix/level");
    host::ValueChannel gain(0.75f), index(3.0f);
    gain.SetChannelName("gain");
    index.SetChannelName("index");  // a name beginning with 'i': an int32 argument
    host::VectorChannel position;
    position.SetVector(A3d_Vector{1, 2, 3});
    position.SetChannelName("pos");
    host::TextChannel label("left");
    label.SetChannelName("label");
    auto smith = testing_support::MakeChannel<Packetsmith>();
    host::LinkChild(*smith, Packetsmith::bufferSlot, &buffer);
    host::LinkChild(*smith, Packetsmith::addressSlot, &address);
    host::LinkChild(*smith, Packetsmith::argumentSlot, &gain);
    host::LinkChild(*smith, Packetsmith::argumentSlot, &index);
    host::LinkChild(*smith, Packetsmith::argumentSlot, &position);
    host::LinkChild(*smith, Packetsmith::argumentSlot, &label);

    host::ValueChannel port(static_cast<float>(serverPort)), mode(4);
    auto fling = testing_support::MakeChannel<Portfling>();
    host::LinkChild(*fling, Portfling::remotePortSlot, &port);
    host::LinkChild(*fling, Portfling::encodeModeSlot, &mode);
    host::LinkChild(*fling, Portfling::bufferSlot, &buffer);

    ASSERT_GT(smith->GetFloat(), 0.0f);
    EXPECT_EQ(fling->GetFloat(), static_cast<float>(buffer.GetSize()));
    for (int waited = 0; received.messages == 0 && waited < 20; ++waited) lo_server_recv_noblock(server, 100);
    lo_server_free(server);

    ASSERT_EQ(received.messages, 1);
    EXPECT_EQ(received.path, "/mix/level");
    EXPECT_EQ(received.types, "fifffs");
    EXPECT_EQ(received.numbers, (std::vector<float>{0.75f, 3.0f, 1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(received.strings, std::vector<std::string>{"left"});
}

}  // namespace
