#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "frame/child_data.h"
#include "frame/plugin_definition.h"
#include "frame/plugin_exports.h"
#include "receive_endpoint.h"

// Listens on a local UDP port and reads each arriving datagram as a simple OSC message: its
// address pattern (slot 7) and one number, a vector of two or three, or a string. The endpoint,
// the scratch it decodes into and the slots it shares with Portcatch are udp's
// (receive_endpoint.h), held as members: the class derives from Aco_FloatChannel alone.
class PLUGIN_API Harkport : public Aco_FloatChannel {
public:
    static const frame::PluginDefinition definition;
    inline static bool verbose = false;
    inline static std::int32_t instanceCount = 0;

    static constexpr std::int32_t addressSlot = 7;

    Harkport();
    Harkport(const Harkport&);
    Harkport& operator=(const Harkport&);
    ~Harkport() override;

    bool SaveChannel(A3dFileSaver& saver) noexcept override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept override;
    void DoDependencyInit(A3d_List* list) noexcept override;
    float GetFloat() noexcept override;

    std::int32_t InstanceNumber() const { return instanceNumber; }

private:
    // Step 7 of an evaluation: the n received bytes by the decode mode of child 2.
    void DecodeDatagram(std::int32_t n);
    void DecodeMessage(std::int32_t n);
    void Refuse(const char* line);
    const char* hexdump(const std::uint8_t* data, std::int32_t length) { return fields.HexDump(data, length); }

    udp::ReceiveEndpoint endpoint;
    std::int32_t instanceNumber = 0;
    // The decode mode of the datagram at hand, read from child 2 for each one.
    std::int16_t decodeMode = 0;
    udp::DatagramFields fields;
    // The address pattern, then the type tag string, of the current message.
    char tagText[128] = {};
};
