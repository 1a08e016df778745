#pragma once
// The receive endpoint that Portcatch and Harkport share: configured from children 0 (local IP
// text) and 1 (local port) at the first evaluation, then one non-blocking IPv4 UDP socket from
// which each evaluation takes at most one datagram. What differs between the two readers is a
// ReaderPolicy value; the decoding of a datagram is the channel's own.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <a3d/sdk.h>

#include "socket_hold.h"
#include "socket_layer.h"
#include "udp_constants.h"

namespace udp {

// The child slots both readers have, by number; slot 7 is each one's own. The endpoint reads
// the local address (slots 0 and 1, at the first evaluation) and writes the sender of each
// datagram (8 and 9); the reader reads its decode mode from 2 and decodes into 3 to 6.
inline constexpr std::int32_t localIpSlot = ipSlot;
inline constexpr std::int32_t localPortSlot = portSlot;
inline constexpr std::int32_t decodeModeSlot = 2;
inline constexpr std::int32_t textSlot = 3;
inline constexpr std::int32_t valueSlot = 4;
inline constexpr std::int32_t vectorSlot = 5;
inline constexpr std::int32_t matrixSlot = 6;
inline constexpr std::int32_t senderIpSlot = 8;
inline constexpr std::int32_t senderPortSlot = 9;

// The lines of one reader and the few ways its endpoint behaves differently. Each reader fills
// in the fields by name (its readerPolicy); a line left null is one the reader does not write.
struct ReaderPolicy {
    // Each followed by the negated error, when the set-up or a receive fails.
    const char* startupFailedLine = nullptr;
    const char* bindFailedLine = nullptr;
    const char* nonBlockingFailedLine = nullptr;
    const char* recvfromFailedLine = nullptr;
    // At an evaluation in the failed state, followed by the status.
    const char* socketFailedLine = nullptr;
    // After a set-up that worked, and the port line of every set-up, followed by the port.
    const char* setupOkLine = nullptr;
    const char* portLine = nullptr;
    // "socket failed" once until the next completed receive attempt (else at every evaluation).
    bool socketFailedOnce = false;
    // The set-up failures and the not-ready exit store their status as the channel's value.
    bool storesFailureStatus = false;
    // The channel's verbose switch, and the lines it gates.
    const bool* verbose = nullptr;
    const char* newIpLine = nullptr;
    const char* newPortLine = nullptr;
    const char* startupLowLine = nullptr;
    const char* startupHighLine = nullptr;
};

// The scratch both readers decode into, with the frame's size fields.
struct DatagramFields {
    float valueData = 0.0f;
    char textData[receiveAreaSize] = {};
    char hexText[2 * receiveAreaSize + 2] = {};
    float vectorData[3] = {};
    float matrixData[16] = {};
    std::int32_t valueSize = 4;
    std::int32_t vectorSize = 12;
    std::int32_t matrixSize = 64;

    // Every evaluation starts from zero numbers; every datagram also from an empty text. The
    // numbers are still zero then, from the start of the evaluation: nothing writes them before
    // the datagram is decoded.
    void ClearNumbers();
    void ClearForDatagram() { textData[0] = '\0'; }
    // The hex text of `length` bytes (two uppercase digits each) in hexText, which it returns.
    const char* HexDump(const void* data, std::int32_t length);
};

class ReceiveEndpoint {
public:
    explicit ReceiveEndpoint(const ReaderPolicy& policy) : policy_(&policy) {}

    // One evaluation of `channel`. `decode(n)` decodes the n bytes now in ReceiveArea() and
    // sets the status (SetStatus()); `value` is the channel's current value, written
    // on the exits that store the status. Allocates nothing.
    template <typename Decode>
    float Evaluate(A3d_Channel& channel, float& value, DatagramFields& fields, Decode&& decode) {
        fields.ClearNumbers();
        // A listening endpoint receives in line, so that the receive call sits right under the
        // channel's own: the return from the platform comes back through one call fewer.
        Exit exit = Listening() ? ReceiveOne(channel) : Receive(channel);
        if (!exit.arrived) {
            if (exit.storeValue) value = static_cast<float>(exit.status);
            return static_cast<float>(exit.status);
        }
        fields.ClearForDatagram();
        decode(exit.status);
        WriteSender(channel);
        socketFailedShown = false;
        value = static_cast<float>(status);
        return value;
    }

    // The received bytes, followed by zero bytes to the end and one zero byte beyond.
    std::uint8_t* ReceiveArea() { return receiveArea; }
    void SetStatus(std::int32_t value) { status = value; }

    // Lets go of the socket, then of the start-up (destruction).
    void Release();

private:
    // How an evaluation of the endpoint ends: with a datagram for the channel to decode, or
    // with a status of its own.
    struct Exit {
        // A datagram of `bytes` bytes is in receiveArea.
        static Exit Datagram(std::int32_t bytes) { return {true, bytes, true}; }
        // Nothing was waiting: 0, which becomes the channel's value.
        static Exit NothingWaiting() { return {false, 0, true}; }
        // A failure, whose status the channel's value does not take (a receive failure) or
        // takes (`stored`: the set-up's failures and the failed state, by the policy).
        static Exit Failure(std::int32_t status, bool stored = false) { return {false, status, stored}; }

        bool arrived;
        std::int32_t status;
        bool storeValue;  // the status becomes the channel's value
    };

    bool Listening() const { return !firstEvaluation && ready; }
    // The first evaluation's set-up and the failed state, then the receive.
    Exit Receive(A3d_Channel& channel);
    // The receive of a listening endpoint: one call; its failures are handled out of line.
    Exit ReceiveOne(A3d_Channel& channel) {
        int received = udp::recvfrom(socketHandle.Get(), reinterpret_cast<char*>(receiveArea), receiveAreaSize, 0,
                                     reinterpret_cast<sockaddr*>(&senderAddress), &senderAddressLength);
        if (received == SOCKET_ERROR) return ReceiveFailed(channel);
        // The area beyond the datagram reads as zero bytes, as far as anything was ever written.
        if (received < receiveAreaUsed)
            std::memset(receiveArea + received, 0, static_cast<std::size_t>(receiveAreaUsed - received));
        receiveAreaUsed = received;
        return Exit::Datagram(received);
    }
    Exit ReceiveFailed(A3d_Channel& channel);
    void Configure(A3d_Channel& channel);
    // True when the socket is bound and non-blocking; otherwise status holds the failure.
    bool SetUp(A3d_Channel& channel);
    void WriteSender(A3d_Channel& channel);
    bool Verbose() const { return policy_->verbose && *policy_->verbose; }

    const ReaderPolicy* policy_;

    std::int32_t startupResult = 0;
    sockaddr_in localAddress{};
    sockaddr_in senderAddress{};
    // The sender's address as text ("255.255.255.255" at most), and the address it was made of.
    char senderIpText[16] = "";
    in_addr formattedSender{};
    bool senderIpFormatted = false;
    // One byte more than a datagram can fill, always zero, so a text read anywhere ends inside.
    std::uint8_t receiveArea[receiveAreaSize + 1] = {};
    // Bytes of receiveArea that may be non-zero: only those need zeroing before the next
    // datagram is laid over them.
    std::int32_t receiveAreaUsed = 0;
    bool firstEvaluation = true;
    WSADATA startupData{};
    // The start-up is declared first so that the socket is let go of before it.
    StartupHold startup;
    SocketHold socketHandle;
    std::uint16_t localPort = defaultPort;
    std::uint16_t previousLocalPort = defaultPort;
    char localIpText[16] = "0.0.0.0";
    bool ready = true;
    std::int32_t status = 0;
    std::int32_t senderAddressLength = sizeof(sockaddr_in);
    bool socketFailedShown = false;
};

}  // namespace udp
