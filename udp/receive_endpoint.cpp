#include "receive_endpoint.h"

#include <cstring>

#include <a3d/sdk.h>

#include "frame/bounded_copy.h"
#include "frame/child_data.h"
#include "frame/conversions.h"
#include "hex_text.h"

namespace udp {
namespace {

// Lines both readers write alike.
constexpr const char* ipLine = "IP = ";

constexpr int bindPauseMilliseconds = 300;

// Windows Sockets errors as the endpoint reports them (negated).
constexpr std::int32_t nothingWaiting = -WSAEWOULDBLOCK;
constexpr std::int32_t earlierDatagramRefused = -WSAECONNRESET;
constexpr std::int32_t datagramTooLong = -WSAEMSGSIZE;

std::int32_t LastErrorStatus() { return -udp::WSAGetLastError(); }

// Zeroes the first `count` bytes of a field of N bytes, as its size field says, never more than
// it holds. A size field holds its field's size, so the whole field is what every evaluation
// zeroes: a fixed count, which takes a few stores instead of a call of memset.
template <std::size_t N>
void ZeroBytes(void* field, std::int32_t count) {
    if (count == static_cast<std::int32_t>(N)) {
        std::memset(field, 0, N);
        return;
    }
    std::size_t bytes = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::memset(field, 0, bytes < N ? bytes : N);
}

}  // namespace

void DatagramFields::ClearNumbers() {
    valueData = 0.0f;
    ZeroBytes<sizeof vectorData>(vectorData, vectorSize);
    ZeroBytes<sizeof matrixData>(matrixData, matrixSize);
}

const char* DatagramFields::HexDump(const void* data, std::int32_t length) {
    std::size_t count = length > 0 ? static_cast<std::size_t>(length) : 0;
    if (count > (sizeof hexText - 1) / 2) count = (sizeof hexText - 1) / 2;
    WriteHex(hexText, static_cast<const std::uint8_t*>(data), count);
    hexText[2 * count] = '\0';
    return hexText;
}

void ReceiveEndpoint::Configure(A3d_Channel& channel) {
    const ReaderPolicy& policy = *policy_;
    const frame::TextChild ipChild = frame::TextChild::Of(channel.GetChild(localIpSlot));
    if (ipChild && ipChild.Text()) {
        frame::BoundedCopy(localIpText, ipChild.Text());
        if (Verbose() && policy.newIpLine) channel.debugSink(policy.newIpLine, localIpText);
    }
    channel.debugSink(ipLine, localIpText);

    if (const frame::ValueChild portChild = frame::ValueChild::Of(channel.GetChild(localPortSlot))) {
        previousLocalPort = localPort;
        localPort = frame::LowUnsigned16(portChild.Evaluate());
        if (localPort != previousLocalPort && Verbose() && policy.newPortLine)
            channel.debugSink(policy.newPortLine, static_cast<std::int32_t>(localPort));
    }
    channel.debugSink(policy.portLine, static_cast<std::int32_t>(localPort));
}

bool ReceiveEndpoint::SetUp(A3d_Channel& channel) {
    const ReaderPolicy& policy = *policy_;
    startupResult = udp::WSAStartup(MAKEWORD(2, 2), &startupData);
    if (Verbose() && policy.startupLowLine) {
        channel.debugSink(policy.startupLowLine, static_cast<std::int32_t>(LOBYTE(startupData.wVersion)));
        channel.debugSink(policy.startupHighLine, static_cast<std::int32_t>(HIBYTE(startupData.wHighVersion)));
    }
    if (startupResult != 0) {
        status = LastErrorStatus();
        channel.debugSink(policy.startupFailedLine, status);
        ready = false;
        // A failure is reported negative, as every other Windows Sockets failure is: the
        // start-up's own result is a positive error number, which a graph would take for a
        // count of bytes received.
        status = -startupResult;
        return false;
    }
    startup.Adopt(true);

    localAddress = sockaddr_in{};
    localAddress.sin_family = AF_INET;
    localAddress.sin_port = udp::htons(localPort);
    localAddress.sin_addr.s_addr = static_cast<std::uint32_t>(udp::inet_addr(localIpText));

    SOCKET s = udp::socket(AF_INET, SOCK_DGRAM, 0);
    if (s != INVALID_SOCKET) socketHandle.Adopt(s);

    if (udp::bind(s, reinterpret_cast<const sockaddr*>(&localAddress), sizeof localAddress) == SOCKET_ERROR) {
        ready = false;
        status = LastErrorStatus();
        channel.debugSink(policy.bindFailedLine, status);
        udp::Sleep(bindPauseMilliseconds);
        Release();
        return false;
    }

    unsigned long nonBlocking = 1;
    if (udp::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        status = LastErrorStatus();
        channel.debugSink(policy.nonBlockingFailedLine, status);
        Release();
        ready = false;
        return false;
    }

    // A larger queue keeps bursts that the evaluation drains later. The platform may grant less
    // or refuse it; the endpoint works the same with the queue it has, so that is no failure.
    const int queue = receiveQueueBytes;
    udp::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&queue), sizeof queue);

    channel.debugSink(policy.setupOkLine);
    ready = true;
    return true;
}

ReceiveEndpoint::Exit ReceiveEndpoint::Receive(A3d_Channel& channel) {
    const ReaderPolicy& policy = *policy_;
    const bool storeFailure = policy.storesFailureStatus;
    if (firstEvaluation) {
        firstEvaluation = false;
        Configure(channel);
        if (!SetUp(channel)) return Exit::Failure(status, storeFailure);
    }

    if (!ready) {
        if (!policy.socketFailedOnce || !socketFailedShown) channel.debugSink(policy.socketFailedLine, status);
        socketFailedShown = true;
        return Exit::Failure(status, storeFailure);
    }

    return ReceiveOne(channel);
}

ReceiveEndpoint::Exit ReceiveEndpoint::ReceiveFailed(A3d_Channel& channel) {
    const ReaderPolicy& policy = *policy_;
    std::int32_t error = LastErrorStatus();
    socketFailedShown = false;
    if (error == nothingWaiting || error == earlierDatagramRefused) {
        status = 0;
        return Exit::NothingWaiting();
    }
    // Whatever the platform left in the area must be cleared before the next datagram.
    receiveAreaUsed = receiveAreaSize;
    channel.debugSink(policy.recvfromFailedLine, error);
    if (error == datagramTooLong) {
        // The oversized datagram is already discarded; the socket stays open for the next
        // one, so a stray packet cannot silence the channel. It did arrive, from a sender the
        // platform names: the sender outputs say so, as for every datagram taken, so that a
        // graph draining the reader by them goes on past it. Nothing else of it is handed on.
        status = 0;
        WriteSender(channel);
        return Exit::Failure(error);
    }
    status = error;
    socketHandle.Release();
    ready = false;
    return Exit::Failure(error);
}

void ReceiveEndpoint::WriteSender(A3d_Channel& channel) {
    if (const frame::TextChild addressChild = frame::TextChild::Of(channel.GetChild(senderIpSlot))) {
        // A drained reader mostly hears one sender: its address is formatted again only when it
        // changes, the same text either way.
        if (!senderIpFormatted || senderAddress.sin_addr.s_addr != formattedSender.s_addr) {
            frame::BoundedCopy(senderIpText, udp::inet_ntoa(senderAddress.sin_addr));
            formattedSender = senderAddress.sin_addr;
            senderIpFormatted = true;
        }
        addressChild.Set(senderIpText);
    }
    if (const frame::ValueChild portChild = frame::ValueChild::Of(channel.GetChild(senderPortSlot)))
        portChild.Set(static_cast<float>(udp::ntohs(senderAddress.sin_port)));
}

void ReceiveEndpoint::Release() {
    socketHandle.Release();
    startup.Release();
}

}  // namespace udp
