#pragma once
#include <cstdint>

#include "frame/plugin_exports.h"
#include "frame/plugin_spec.h"
#include "host/aco_float_channel.h"
#include "host/data_channels.h"

// Walks an OSC bundle held in a Buffer child and, element by element, hands each message to a
// decoder channel and runs a processing tree.
class PLUGIN_API Bundlesieve : public Aco_FloatChannel {
public:
    static const frame::PluginSpec spec;
    inline static bool verbose = false;
    inline static std::int32_t instanceCount = 0;

    Bundlesieve();
    Bundlesieve(const Bundlesieve&) = default;
    Bundlesieve& operator=(const Bundlesieve&) = default;
    ~Bundlesieve() override;

    bool SaveChannel(A3dFileSaver& saver) override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) override;
    void DoDependencyInit(A3d_List* list) override;
    float GetFloat() override;

    virtual void Swap4(char* p);
    virtual int Padd4(unsigned int n);

    std::int32_t InstanceNumber() const { return instanceNumber; }

private:
    std::int32_t instanceNumber = 0;
};
