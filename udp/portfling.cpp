#include "portfling.h"

#include <cstring>

#include "frame/bounded_copy.h"
#include "frame/conversions.h"

namespace {
const frame::SlotDefinition slots[] = {
    {"Text", textTypeGuid, 0, 1, "IN remote IP address"},
    {"Value", valueTypeGuid, 1, 1, "IN remote port"},
    {"Value", valueTypeGuid, 2, 1, "IN interpretation encodeMode (value)"},
    {"Text", textTypeGuid, 3, 1, "IN data (text)"},
    {"Value", valueTypeGuid, 4, 1, "IN data (value)"},
    {"Value Vector", vectorTypeGuid, 5, 1, "IN data (vector)"},
    {"Matrix", matrixTypeGuid, 6, 1, "IN  data (matrix)"},
    {"Buffer", bufferTypeGuid, 7, 1, "IN buffer"},
};

// The lines Portfling writes.
constexpr const char* startupLowLine = "Portfling: WSAstartup LO: ";
constexpr const char* startupHighLine = "Portfling: WSAstartup HI: ";
constexpr const char* instanceLine = "Portfling -> ";
constexpr const char* startupFailedLine = "Portfling: WSAstartup failed: ";
constexpr const char* remoteIpLine = "Portfling: remote IP:   ";
constexpr const char* remotePortLine = "Portfling: remote Port: ";
constexpr const char* defaultPortLine = "Portfling: default remote Port: ";
constexpr const char* bufferMissingLine = "Portfling:  Buffer child missing";
constexpr const char* bufferTooLargeLine = "Portfling: Buffer too large for one datagram, nothing sent: ";
constexpr const char* modeOutOfRangeLine = "Portfling: mode out of range";
constexpr const char* sendFailedLine = "Portfling: sendto failed";

enum EncodeMode : std::int16_t { textMode, valueMode, vectorMode, matrixMode, bufferMode };
}  // namespace

const frame::PluginDefinition Portfling::definition = frame::MakePluginDefinition(
    "Portfling", GUID{0x790686C7, 0x9046, 0x42B5, {0x91, 0xE9, 0xB6, 0x19, 0x8E, 0x9A, 0x54, 0x8A}}, valueTypeGuid, slots);

FRAME_COPY_OPERATIONS(Portfling)

Portfling::Portfling() {
    frame::BoundedCopy(remoteIpText, udp::defaultRemoteIp);
    frame::ConstructValueChannel(*this, definition, __DATE__, verbose, {&instanceCount, &instanceNumber});
    startupResult = udp::WSAStartup(MAKEWORD(2, 2), &startupData);
    if (verbose) {
        debugSink(startupLowLine, static_cast<std::int32_t>(LOBYTE(startupData.wVersion)));
        debugSink(startupHighLine, static_cast<std::int32_t>(HIBYTE(startupData.wHighVersion)));
    }
    if (startupResult != 0) {
        status = -udp::WSAGetLastError();
        debugSink(instanceLine, instanceNumber);
        debugSink(startupFailedLine, status);
        started = false;
        // Reported negative like every other Windows Sockets failure: the start-up's own
        // result is a positive error number, which a graph would take for a count of bytes sent.
        status = -startupResult;
        return;
    }
    startup.Adopt(true);
}

Portfling::~Portfling() {
    debugSink("Portfling: destructor call ...");
    socketHandle.Release();
    startup.Release();
}

bool Portfling::SaveChannel(A3dFileSaver& saver) noexcept { return frame::SaveThroughBase(*this, saver); }
bool Portfling::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept {
    return frame::LoadThroughBase(*this, loader, group);
}
void Portfling::DoDependencyInit(A3d_List* list) noexcept { frame::RegisterDependencies(*this, list); }

void Portfling::TakeRemoteAddress() {
    addressChanged = false;

    // The IP text is taken over only when child 0's text has changed since it last was.
    const frame::TextChild ipChild = frame::TextChild::Of(GetChild(remoteIpSlot));
    if (ipChild && (!ipTimeStampTaken || ipChild.Stamp() != ipTimeStamp) && ipChild.Text()) {
        frame::BoundedCopy(remoteIpText, ipChild.Text());
        remoteIpRead = false;
        addressChanged = true;
        ipTimeStamp = ipChild.Stamp();
        ipTimeStampTaken = true;
        infoSink(remoteIpLine, remoteIpText);
    }

    if (const frame::ValueChild portChild = frame::ValueChild::Of(GetChild(remotePortSlot))) {
        previousRemotePort = remotePort;
        remotePort = frame::LowUnsigned16(portChild.Evaluate());
        if (!remotePortTaken || remotePort != previousRemotePort) {
            addressChanged = true;
            infoSink(remotePortLine, static_cast<std::int32_t>(remotePort));
        }
        remotePortTaken = true;
    } else {
        remotePort = udp::defaultPort;
        if (addressChanged) {
            infoSink(defaultPortLine, static_cast<std::int32_t>(udp::defaultPort));
            addressChanged = false;
        }
    }

    remoteAddress = sockaddr_in{};
    remoteAddress.sin_family = AF_INET;
    remoteAddress.sin_port = udp::htons(remotePort);
    // The text is read into an address once, when it is taken over, not at every datagram.
    if (!remoteIpRead) {
        remoteIp = static_cast<std::uint32_t>(udp::inet_addr(remoteIpText));
        remoteIpRead = true;
    }
    remoteAddress.sin_addr.s_addr = remoteIp;
}

std::int32_t Portfling::BuildDatagram() {
    encodeMode = 0;
    if (const frame::ValueChild modeChild = frame::ValueChild::Of(GetChild(encodeModeSlot)))
        encodeMode = frame::LowSigned16(modeChild.Evaluate());

    switch (encodeMode) {
    case textMode: {
        const frame::TextChild textChild = frame::TextChild::Of(GetChild(textSlot));
        if (!textChild) return 0;
        frame::BoundedCopy(textData, textChild.Text());
        std::size_t length = std::strlen(textData);
        std::memcpy(sendArea, textData, length);
        return static_cast<std::int32_t>(length);
    }
    case valueMode: {
        const frame::ValueChild valueChild = frame::ValueChild::Of(GetChild(valueSlot));
        if (!valueChild) return 0;
        valueData = valueChild.Evaluate();
        std::memcpy(sendArea, &valueData, sizeof valueData);
        return sizeof valueData;
    }
    case vectorMode: {
        const frame::VectorChild vectorChild = frame::VectorChild::Of(GetChild(vectorSlot));
        if (!vectorChild) return 0;
        frame::Vector3 vector = vectorChild.Get();
        vectorData[0] = vector.x;
        vectorData[1] = vector.y;
        vectorData[2] = vector.z;
        std::memcpy(sendArea, vectorData, sizeof vectorData);
        return sizeof vectorData;
    }
    case matrixMode: {
        const frame::MatrixChild matrixChild = frame::MatrixChild::Of(GetChild(matrixSlot));
        if (!matrixChild) return 0;
        frame::Matrix16 matrix = matrixChild.Get();
        std::memcpy(matrixData, matrix.m, sizeof matrixData);
        std::memcpy(sendArea, matrixData, sizeof matrixData);
        return sizeof matrixData;
    }
    case bufferMode: {
        const frame::BufferChild bufferChild = frame::BufferChild::Of(GetChild(bufferSlot));
        if (!bufferChild) {
            debugSink(bufferMissingLine);
            return 0;
        }
        std::int32_t size = bufferChild.Size();
        if (size <= 0) return 0;
        if (size > sendAreaSize) {
            // A cut OSC packet would be corrupt data for the peer: nothing is sent.
            debugSink(bufferTooLargeLine, size);
            return -WSAEMSGSIZE;
        }
        std::memcpy(sendArea, bufferChild.Data(), static_cast<std::size_t>(size));
        return size;
    }
    default:
        infoSink(modeOutOfRangeLine, static_cast<std::int32_t>(encodeMode));
        return 0;
    }
}

float Portfling::GetFloat() noexcept {
    TakeRemoteAddress();

    // A channel whose start-up failed has no use of Windows Sockets: it sends nothing and
    // makes no socket.
    if (!started) {
        SetStatus(status);
        return static_cast<float>(status);
    }

    // A fresh socket for every datagram; the previous one is closed first. The platform picks
    // the local address and port when it sends.
    socketHandle.Release();
    SOCKET s = udp::socket(AF_INET, SOCK_DGRAM, 0);
    if (s != INVALID_SOCKET) socketHandle.Adopt(s);

    // Only what the previous datagram left needs zeroing: the area then reads all zero, as if
    // it had been cleared whole, without 1518 bytes of stores at every evaluation.
    std::memset(sendArea, 0, static_cast<std::size_t>(sendAreaUsed));
    std::int32_t length = BuildDatagram();
    sendAreaUsed = length > 0 ? length : 0;
    if (length < 0) {
        SetStatus(length);
        return static_cast<float>(status);
    }

    // Sent even when empty: an empty datagram is a datagram.
    int sent = udp::sendto(s, sendArea, length, 0, reinterpret_cast<const sockaddr*>(&remoteAddress),
                           sizeof remoteAddress);
    if (sent >= 0) {
        SetStatus(sent);
    } else {
        SetStatus(-udp::WSAGetLastError());
        debugSink(sendFailedLine, status);
    }
    return static_cast<float>(status);
}
