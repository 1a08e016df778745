#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "frame/child_data.h"
#include "frame/plugin_definition.h"
#include "frame/plugin_exports.h"
#include "receive_endpoint.h"

// Listens on a local UDP port and reads each arriving datagram as a simple OSC message.
class PLUGIN_API Harkport : public Aco_FloatChannel {
public:
    static const frame::PluginDefinition definition;
    inline static bool verbose = false;
    inline static std::int32_t instanceCount = 0;

    // The child slots by number; the endpoint's are the same in Portcatch.
    static constexpr std::int32_t localIpSlot = udp::localIpSlot;
    static constexpr std::int32_t localPortSlot = udp::localPortSlot;
    static constexpr std::int32_t decodeModeSlot = 2;
    static constexpr std::int32_t textSlot = 3;
    static constexpr std::int32_t valueSlot = 4;
    static constexpr std::int32_t vectorSlot = 5;
    static constexpr std::int32_t matrixSlot = 6;
    static constexpr std::int32_t addressSlot = 7;
    static constexpr std::int32_t senderIpSlot = udp::senderIpSlot;
    static constexpr std::int32_t senderPortSlot = udp::senderPortSlot;

    Harkport();
    Harkport(const Harkport&);
    Harkport& operator=(const Harkport&);
    ~Harkport() override;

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
    void DecodeMessage(std::int32_t n);
    void Refuse(const char* line);
    const char* hexdump(const std::uint8_t* data, std::int32_t length) { return fields.HexDump(data, length); }

    udp::ReceiveEndpoint endpoint;
    std::int32_t instanceNumber = 0;
    std::int16_t decodeMode = 0;
    udp::DatagramFields fields;
    // The address pattern, then the type tag string, of the current message.
    char tagText[128] = {};
};
