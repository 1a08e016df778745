#pragma once
#include "frame/plugin_exports.h"
#include "frame/plugin_spec.h"
#include "host/aco_float_channel.h"
#include "host/data_channels.h"

// Builds one OSC message per evaluation from an address-pattern Text child and any number of
// argument children, into a Buffer child.
class PLUGIN_API Packetsmith : public Aco_FloatChannel {
public:
    static const frame::PluginSpec spec;
    inline static bool verbose = false;

    Packetsmith();
    Packetsmith(const Packetsmith&) = default;
    Packetsmith& operator=(const Packetsmith&) = default;
    ~Packetsmith() override;

    bool SaveChannel(A3dFileSaver& saver) override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) override;
    void DoDependencyInit(A3d_List* list) override;
    float GetFloat() override;

private:
    virtual int GetChildTypeIndex(int childIndex);

    A3d_BufferChannel* bufferChild = nullptr;
    A3d_TextChannel* addressChild = nullptr;
    A3d_Channel* argumentChild = nullptr;
    A3d_TextChannel* typeTagChild = nullptr;
};
