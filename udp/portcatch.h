#pragma once
#include <cstdint>

#include "frame/plugin_exports.h"
#include "frame/plugin_spec.h"
#include "host/aco_float_channel.h"
#include "host/data_channels.h"

// Listens on a local UDP port and presents each arriving datagram as text, value, vector,
// matrix, hex text or raw bytes in a Buffer.
class PLUGIN_API Portcatch : public Aco_FloatChannel {
public:
    static const frame::PluginSpec spec;
    inline static bool verbose = false;
    inline static std::int32_t instanceCount = 0;

    Portcatch();
    Portcatch(const Portcatch&) = default;
    Portcatch& operator=(const Portcatch&) = default;
    ~Portcatch() override;

    bool SaveChannel(A3dFileSaver& saver) override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) override;
    void DoDependencyInit(A3d_List* list) override;
    float GetFloat() override;

    std::int32_t InstanceNumber() const { return instanceNumber; }

private:
    std::int32_t instanceNumber = 0;
};
