#pragma once
#include <a3d/sdk.h>

#include "frame/child_data.h"
#include "frame/plugin_definition.h"
#include "frame/plugin_exports.h"

// Builds one OSC message per evaluation from an address-pattern Text child and any number of
// argument children, into a Buffer child.
class PLUGIN_API Packetsmith final : public Aco_FloatChannel {
public:
    static const frame::PluginDefinition definition;
    inline static bool verbose = false;

    // The child slots by number; the argument slot repeats.
    static constexpr std::int32_t bufferSlot = 0;
    static constexpr std::int32_t addressSlot = 1;
    static constexpr std::int32_t argumentSlot = 2;
    static constexpr std::int32_t typeTagSlot = 3;

    // The lines the channel writes.
    static constexpr const char* noAddressChildText = "Packsmith: no Address Pattern child available";
    static constexpr const char* noAddressText = "Packsmith: empty Address Pattern";
    static constexpr const char* badAddressText = "Packetsmith: Address Pattern must start with /";
    static constexpr const char* emptyTextArgumentText = "Packsmith: >>>> empty Text Processed = ";
    static constexpr const char* unsupportedText = "Packetsmith: Not supported content type = ";
    static constexpr const char* bufferMissingText = "Packetsmith: Buffer missing (child 0)";
    static constexpr const char* tooLargeText = "Packetsmith: message does not fit into 1536 bytes, not built";
    static constexpr const char* notBuiltText = "Packetsmith: message not built: ";

    // What GetChildTypeIndex reports.
    enum ChildKind : int {
        anyKind = 0,
        valueKind = 1,
        vectorKind = 2,
        matrixKind = 3,
        textKind = 4,
        bufferKind = 5,
        ownAnyKind = 88,
        otherKind = -11,
        noChildKind = -2,
    };

    Packetsmith();
    Packetsmith(const Packetsmith&);
    Packetsmith& operator=(const Packetsmith&);
    ~Packetsmith() override;

    bool SaveChannel(A3dFileSaver& saver) noexcept override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept override;
    void DoDependencyInit(A3d_List* list) noexcept override;
    float GetFloat() noexcept override;

private:
    // The kind of the child at overall index `childIndex`, as ChildKind says.
    virtual int GetChildTypeIndex(int childIndex);

    // Shared by every Packetsmith of the process (the host evaluates one channel at a time):
    // the address pattern while the message is begun, then each argument's name in turn.
    inline static char scratchText[80] = {};
    // The type tag string of the message built last, which the type-tag child receives.
    inline static char builtTypeTags[30] = {};

    frame::BufferChild bufferChild;
    frame::TextChild addressChild;
    A3d_Channel* argumentChild = nullptr;
    frame::TextChild typeTagChild;
};
