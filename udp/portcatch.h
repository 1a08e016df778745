#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "frame/child_data.h"
#include "frame/plugin_definition.h"
#include "frame/plugin_exports.h"
#include "receive_endpoint.h"

// Listens on a local UDP port and presents each arriving datagram, by its decode mode, as text,
// value, vector, matrix, hex text or raw bytes in a Buffer (slot 7). The endpoint, the scratch
// it decodes into and the slots it shares with Harkport are udp's (receive_endpoint.h), held as
// members: the class derives from Aco_FloatChannel alone.
class PLUGIN_API Portcatch : public Aco_FloatChannel {
public:
    static const frame::PluginDefinition definition;
    inline static bool verbose = false;
    inline static std::int32_t instanceCount = 0;

    static constexpr std::int32_t bufferSlot = 7;

    Portcatch();
    Portcatch(const Portcatch&);
    Portcatch& operator=(const Portcatch&);
    ~Portcatch() override;

    bool SaveChannel(A3dFileSaver& saver) noexcept override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept override;
    void DoDependencyInit(A3d_List* list) noexcept override;
    float GetFloat() noexcept override;

    std::int32_t InstanceNumber() const { return instanceNumber; }

private:
    // Step 7 of an evaluation: the n received bytes by the decode mode of child 2.
    void DecodeDatagram(std::int32_t n);
    void DecodeText(std::int32_t n);
    const char* hexdump(const std::uint8_t* data, std::int32_t length) { return fields.HexDump(data, length); }

    udp::ReceiveEndpoint endpoint;
    std::int32_t instanceNumber = 0;
    // The decode mode of the datagram at hand, read from child 2 for each one.
    std::int16_t decodeMode = 0;
    udp::DatagramFields fields;
};
