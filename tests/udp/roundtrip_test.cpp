// Portfling's encode modes read back by Portcatch's decode modes, over loopback.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/udp/udp_rig.h"
#include "udp/portcatch.h"
#include "udp/portfling.h"

namespace {

using udp_testing::Bytes;

// Each test loads one payload channel, and Pass sends it through the fling and reads it back
// through the catcher, so both ends must agree on the wire format. SetUp links all channels once;
// later a test only changes their contents and the two modes. The catcher must be listening before
// its port is given to the fling.
class FlingToCatch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(catcher.Listen());
        port.SetFloat(catcher.port);
        host::LinkChild(*fling, Portfling::remotePortSlot, &port);
        host::LinkChild(*fling, Portfling::encodeModeSlot, &flingMode);
        host::LinkChild(*fling, Portfling::textSlot, &text);
        host::LinkChild(*fling, Portfling::valueSlot, &value);
        host::LinkChild(*fling, Portfling::vectorSlot, &vector);
        host::LinkChild(*fling, Portfling::matrixSlot, &matrix);
        host::LinkChild(*fling, Portfling::bufferSlot, &buffer);
    }

    // Sends once in encode mode `encode` and receives once in decode mode `decode`; both
    // statuses must be the byte count.
    void Pass(float encode, float decode, float bytes) {
        flingMode.SetFloat(encode);
        catcher.LinkMode(decode);
        ASSERT_EQ(fling->GetFloat(), bytes);
        // The send returns before delivery is certain, so the catcher is read only once its socket
        // has a datagram. An empty text must get past this wait too, so it has to travel as a real
        // zero-byte datagram.
        ASSERT_TRUE(udp::seam::WaitReadable(catcher.socket, udp_testing::deliveryTimeoutMilliseconds));
        ASSERT_EQ(catcher.channel->GetFloat(), bytes);
    }

    host::ValueChannel port, flingMode, value;
    host::TextChannel text;
    host::VectorChannel vector;
    host::MatrixChannel matrix;
    host::BufferChannel buffer;
    // Declared after the channels, so it is destroyed before the ones whose addresses SetUp gave
    // it.
    std::unique_ptr<Portfling> fling = testing_support::MakeChannel<Portfling>();
    udp_testing::ReaderRig<Portcatch> catcher;
};

TEST_F(FlingToCatch, TextArrivesAsTheSameText) {
    for (const std::string& sent : {std::string("hello"), std::string(""), std::string(1517, 'w')}) {
        text.SetText(sent.c_str());
        Pass(0, 0, static_cast<float>(sent.size()));
        EXPECT_EQ(std::string(catcher.children.text.GetText()), sent);
    }
}

TEST_F(FlingToCatch, ValueArrivesAsTheSameValue) {
    for (float sent : {1.0f, -0.0f, 3.14159f, 1e-38f, -65504.5f}) {
        value.SetFloat(sent);
        Pass(1, 1, 4);
        const float received = catcher.children.value.GetFloat();
        // Bits are compared because == would accept 0.0f for -0.0f. 1e-38f is subnormal, so
        // flushing it to zero would also show.
        EXPECT_EQ(std::memcmp(&received, &sent, 4), 0) << sent;
    }
}

TEST_F(FlingToCatch, VectorArrivesAsTheSameVector) {
    vector.SetVector(A3d_Vector{1.5f, -2.25f, 1e6f});
    Pass(2, 2, 12);
    const A3d_Vector v = catcher.children.vector.GetVector();
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(v.y, -2.25f);
    EXPECT_EQ(v.z, 1e6f);
}

TEST_F(FlingToCatch, MatrixArrivesAsTheSameMatrix) {
    A3d_Matrix sent;
    // Runs from -7 at i = 0 to 21.125 at i = 15 with no repeats, so swapped or transposed elements
    // are caught.
    for (int i = 0; i < 16; ++i) sent.m[i] = 0.125f * i * i - 7.0f;
    matrix.SetMatrix(sent);
    Pass(3, 3, 64);
    const A3d_Matrix received = catcher.children.matrix.GetMatrix();
    EXPECT_EQ(std::memcmp(received.m, sent.m, sizeof sent.m), 0);
}

TEST_F(FlingToCatch, BufferArrivesByteForByteInBufferMode) {
    for (std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{1518}}) {
        Bytes sent(size);
        // Wraps modulo 256: i = 8 gives 255, i = 9 gives 30. At i = 231 the byte is 0, so the
        // longest buffer also proves that a zero byte doesn't end the data.
        for (std::size_t i = 0; i < size; ++i) sent[i] = static_cast<std::uint8_t>(i * 31 + 7);
        buffer.SetData(sent.data(), static_cast<std::int32_t>(size));
        Pass(4, 6, static_cast<float>(size));
        const A3d_BufferChannel& got = catcher.children.buffer;
        EXPECT_EQ(Bytes(got.GetData(), got.GetData() + got.GetSize()), sent);
    }
}

}  // namespace
