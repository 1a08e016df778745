#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "frame/child_data.h"
#include "frame/plugin_definition.h"
#include "frame/plugin_exports.h"
#include "osc/wire_format.h"
#include "packet_intake.h"
#include "scratch_fields.h"

// Walks an OSC bundle held in a Buffer child and, element by element, hands each message to a
// decoder channel and runs a processing tree.
class PLUGIN_API Bundlesieve final : public Aco_FloatChannel {
public:
    static const frame::PluginDefinition definition;
    inline static bool verbose = false;
    inline static std::int32_t instanceCount = 0;

    // The child slots by number.
    static constexpr std::int32_t packetSlot = 0;
    static constexpr std::int32_t timeStampSlot = 1;
    static constexpr std::int32_t messageSlot = 2;
    static constexpr std::int32_t decoderSlot = 3;
    static constexpr std::int32_t treeSlot = 4;

    // The lines the channel writes.
    static constexpr const char* bufferMissingText = "Sheafwright: Buffer child missing";
    static constexpr const char* bufferTooLargeText = "Sheafwright Error: Buffer size > ";
    static constexpr const char* bufferUnderflowText = "Sheafwright Error: Buffer underflow";
    static constexpr const char* badStartText = "Bundlesieve: bundle start not understood";
    static constexpr const char* messageAbortText = "Bundlesieve: abort initiated by Sifter, value= ";
    static constexpr const char* elementAbortText = "Bundlesieve: abort initiated bySifter ";
    // Malformed bundles; each ends the walk with status -1.
    static constexpr const char* headerCutText = "Bundlesieve: bundle shorter than its 16-byte header, size= ";
    static constexpr const char* sizeFieldCutText = "Bundlesieve: element size field cut off, bytes left= ";
    static constexpr const char* negativeSizeText = "Bundlesieve: element size negative, size= ";
    static constexpr const char* overrunText = "Bundlesieve: element runs past the end of the bundle, size= ";
    static constexpr const char* elementTooLargeText = "Bundlesieve: element larger than 800 bytes, size= ";

    // The decoder status when no decoder is linked.
    static constexpr std::int32_t missingDecoderStatus = -111;

    Bundlesieve();
    Bundlesieve(const Bundlesieve&);
    Bundlesieve& operator=(const Bundlesieve&);
    ~Bundlesieve() override;

    bool SaveChannel(A3dFileSaver& saver) noexcept override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept override;
    void DoDependencyInit(A3d_List* list) noexcept override;
    float GetFloat() noexcept override;

    // Reverses the four bytes at p in place.
    virtual void Swap4(char* p);
    // n rounded up to the next multiple of 4.
    virtual int Padd4(unsigned int n);

    std::int32_t InstanceNumber() const { return instanceNumber; }

private:
    float WalkBundle(std::size_t size);
    float HandMessage(std::size_t size);
    std::int32_t EvaluateDecoder();

    // The copy of the current packet. The decoder and the processing tree may rewrite the input
    // Buffer while the walk goes on (it may even be the message Buffer), so the walk reads this
    // copy only.
    decoders::PacketArea packetArea;
    std::int32_t instanceNumber = 0;
    std::uint16_t elementCounter = 0;
    ScratchFields scratch;
    std::int32_t elementSize = 0;
    frame::BufferChild packageChild;
    frame::ValueChild timeStampChild;
    frame::BufferChild messageChild;
    frame::ValueChild decoderChild;
    A3d_Channel* treeChild = nullptr;
};
