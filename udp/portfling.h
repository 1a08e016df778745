#pragma once
#include <cstdint>

#include "frame/plugin_exports.h"
#include "frame/plugin_spec.h"
#include "host/aco_float_channel.h"
#include "host/data_channels.h"

// Sends a text, a value, a vector, a matrix or a Buffer's bytes as one UDP datagram.
class PLUGIN_API Portfling : public Aco_FloatChannel {
public:
    static const frame::PluginSpec spec;
    inline static bool verbose = false;
    inline static std::int32_t instanceCount = 0;

    Portfling();
    Portfling(const Portfling&) = default;
    Portfling& operator=(const Portfling&) = default;
    ~Portfling() override;

    bool SaveChannel(A3dFileSaver& saver) override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) override;
    void DoDependencyInit(A3d_List* list) override;
    float GetFloat() override;

    std::int32_t InstanceNumber() const { return instanceNumber; }

private:
    std::int32_t instanceNumber = 0;
};
