#pragma once
#include <cstdint>

#include "frame/plugin_exports.h"
#include "frame/plugin_spec.h"
#include "host/aco_float_channel.h"
#include "host/data_channels.h"

// Decodes one OSC message held in a Buffer child into its address pattern, string arguments,
// numeric arguments and type tag string.
class PLUGIN_API Argsifter : public Aco_FloatChannel {
public:
    static const frame::PluginSpec spec;
    inline static bool verbose = false;
    inline static std::int32_t instanceCount = 0;

    Argsifter();
    Argsifter(const Argsifter&) = default;
    Argsifter& operator=(const Argsifter&) = default;
    ~Argsifter() override;

    bool SaveChannel(A3dFileSaver& saver) override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) override;
    void DoDependencyInit(A3d_List* list) override;
    float GetFloat() override;

    virtual int DecodeMessage(unsigned int start, unsigned int, unsigned int);
    virtual void Swap4(char* p);
    virtual int Padd4(unsigned int n);

    std::int32_t InstanceNumber() const { return instanceNumber; }

private:
    std::int32_t instanceNumber = 0;
};
