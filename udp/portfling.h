#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "frame/child_data.h"
#include "frame/plugin_definition.h"
#include "frame/plugin_exports.h"
#include "socket_hold.h"
#include "socket_layer.h"
#include "udp_constants.h"

// Sends a text, a value, a vector, a matrix or a Buffer's bytes as one UDP datagram.
class PLUGIN_API Portfling : public Aco_FloatChannel {
public:
    static const frame::PluginDefinition definition;
    inline static bool verbose = false;
    inline static std::int32_t instanceCount = 0;

    // The child slots by number.
    static constexpr std::int32_t remoteIpSlot = udp::ipSlot;
    static constexpr std::int32_t remotePortSlot = udp::portSlot;
    static constexpr std::int32_t encodeModeSlot = 2;
    static constexpr std::int32_t textSlot = 3;
    static constexpr std::int32_t valueSlot = 4;
    static constexpr std::int32_t vectorSlot = 5;
    static constexpr std::int32_t matrixSlot = 6;
    static constexpr std::int32_t bufferSlot = 7;

    // The largest datagram the channel sends.
    static constexpr std::int32_t sendAreaSize = 1518;

    Portfling();
    Portfling(const Portfling&);
    Portfling& operator=(const Portfling&);
    ~Portfling() override;

    bool SaveChannel(A3dFileSaver& saver) noexcept override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept override;
    void DoDependencyInit(A3d_List* list) noexcept override;
    float GetFloat() noexcept override;

    std::int32_t InstanceNumber() const { return instanceNumber; }

private:
    void TakeRemoteAddress();
    // The datagram's length, built into sendArea by the encode mode; negative: refused.
    std::int32_t BuildDatagram();
    void SetStatus(std::int32_t value) {
        status = value;
        currentValue = static_cast<float>(value);
    }

    std::uint32_t ipTimeStamp = 0;
    bool ipTimeStampTaken = false;
    std::int32_t startupResult = 0;
    sockaddr_in remoteAddress{};
    char sendArea[sendAreaSize] = {};
    // Bytes of sendArea the last datagram was built into; every byte behind them is zero.
    std::int32_t sendAreaUsed = 0;
    WSADATA startupData{};
    // The start-up is declared first so that the socket is let go of before it.
    udp::StartupHold startup;
    udp::SocketHold socketHandle;
    std::uint16_t remotePort = udp::defaultPort;
    std::uint16_t previousRemotePort = udp::defaultPort;
    bool remotePortTaken = false;
    // udp::defaultRemoteIp after construction.
    char remoteIpText[16] = {};
    // remoteIpText read by inet_addr, valid once remoteIpRead is set; read again after every
    // take-over of the text.
    std::uint32_t remoteIp = 0;
    bool remoteIpRead = false;
    bool started = true;
    std::int32_t status = 0;
    std::int32_t instanceNumber = 0;
    std::int16_t encodeMode = 0;
    float valueData = 0.0f;
    char textData[sendAreaSize] = {};
    float vectorData[3] = {};
    float matrixData[16] = {};
    std::int32_t valueSize = 4;
    std::int32_t matrixSize = 64;
    bool addressChanged = false;
};
