#pragma once
#include <cstdint>

#include "frame/plugin_exports.h"
#include "frame/plugin_spec.h"
#include "host/a3d_channel.h"
#include "host/data_channels.h"

// Writes one RGBA pixel, at a row and column taken from Value children, into level 0 of the
// texture of a Texture child.
class PLUGIN_API Dotdabber : public A3d_Channel {
public:
    static const frame::PluginSpec spec;

    Dotdabber();
    Dotdabber(const Dotdabber&) = default;
    Dotdabber& operator=(const Dotdabber&) = default;
    ~Dotdabber() override;

    void CallChannel() override;
    bool SaveChannel(A3dFileSaver& saver) override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) override;
    void DoDependencyInit(A3d_List* list) override;

private:
    std::int32_t internWidth = 0;
    std::int32_t internHeight = 0;
    bool initialPending = true;
};
