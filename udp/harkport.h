#pragma once
#include <cstdint>

#include "frame/plugin_exports.h"
#include "frame/plugin_spec.h"
#include "host/aco_float_channel.h"
#include "host/data_channels.h"

// Listens on a local UDP port and reads each arriving datagram as a simple OSC message.
class PLUGIN_API Harkport : public Aco_FloatChannel {
public:
    static const frame::PluginSpec spec;
    inline static bool verbose = false;
    inline static std::int32_t instanceCount = 0;

    Harkport();
    Harkport(const Harkport&) = default;
    Harkport& operator=(const Harkport&) = default;
    ~Harkport() override;

    bool SaveChannel(A3dFileSaver& saver) override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) override;
    void DoDependencyInit(A3d_List* list) override;
    float GetFloat() override;

    std::int32_t InstanceNumber() const { return instanceNumber; }

private:
    std::int32_t instanceNumber = 0;
};
