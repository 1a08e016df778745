#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "frame/child_data.h"
#include "frame/plugin_definition.h"
#include "frame/plugin_exports.h"
#include "receive_endpoint.h"

// Listens on a local UDP port and presents each arriving datagram as text, value, vector,
// matrix, hex text or raw bytes in a Buffer.
class PLUGIN_API Portcatch : public Aco_FloatChannel {
public:
    static const frame::PluginDefinition definition;
    inline static bool verbose = false;
    inline static std::int32_t instanceCount = 0;

    // The child slots by number; the endpoint's are the same in Harkport.
    static constexpr std::int32_t localIpSlot = udp::localIpSlot;
    static constexpr std::int32_t localPortSlot = udp::localPortSlot;
    static constexpr std::int32_t decodeModeSlot = 2;
    static constexpr std::int32_t textSlot = 3;
    static constexpr std::int32_t valueSlot = 4;
    static constexpr std::int32_t vectorSlot = 5;
    static constexpr std::int32_t matrixSlot = 6;
    static constexpr std::int32_t bufferSlot = 7;
    static constexpr std::int32_t senderIpSlot = udp::senderIpSlot;
    static constexpr std::int32_t senderPortSlot = udp::senderPortSlot;

    Portcatch();
    Portcatch(const Portcatch&);
    Portcatch& operator=(const Portcatch&);
    ~Portcatch() override;

    bool SaveChannel(A3dFileSaver& saver) noexcept override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept override;
    void DoDependencyInit(A3d_List* list) noexcept override;
    float GetFloat() noexcept override;

    std::int32_t InstanceNumber() const { return instanceNumber; }

// Protected rather than private: the tests' probes (tests/support/channel_probes.h) derive from
// the channel to read its state, so the class carries no accessor for them. Nothing shipped
// derives from it.
protected:
    // Step 7 of an evaluation: the n received bytes by the decode mode of child 2.
    void DecodeDatagram(std::int32_t n);
    void DecodeText(std::int32_t n);
    const char* hexdump(const std::uint8_t* data, std::int32_t length) { return fields.HexDump(data, length); }

    udp::ReceiveEndpoint endpoint;
    std::int32_t instanceNumber = 0;
    std::int16_t decodeMode = 0;
    udp::DatagramFields fields;
};
