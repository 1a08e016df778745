#pragma once
#include <cstdint>

#include <a3d/sdk.h>

#include "frame/child_data.h"
#include "frame/plugin_definition.h"
#include "frame/plugin_exports.h"
#include "osc/wire_format.h"
#include "packet_intake.h"
#include "scratch_fields.h"

// Decodes one OSC message held in a Buffer child into its address pattern, string arguments,
// numeric arguments and type tag string.
class PLUGIN_API Argsifter final : public Aco_FloatChannel {
public:
    static const frame::PluginDefinition definition;
    inline static bool verbose = false;
    inline static std::int32_t instanceCount = 0;

    // The child slots by number; text and value slots repeat.
    static constexpr std::int32_t bufferSlot = 0;
    static constexpr std::int32_t addressSlot = 1;
    static constexpr std::int32_t textSlot = 2;
    static constexpr std::int32_t valueSlot = 3;
    static constexpr std::int32_t typeTagSlot = 4;

    // The lines the channel writes.
    static constexpr const char* bufferMissingText = "Argsifter Error: Buffer child missing";
    static constexpr const char* bufferTooLargeText = "Argsifter Error: Buffer size > ";
    static constexpr const char* bufferUnderflowText = "Argsifter Error: Buffer underflow";
    static constexpr const char* bundleText = "Argsifter: OSC Bundle detected, ABORT; use additional Sheafparter !!! ";
    static constexpr const char* badStartText = "Argsifter: Error: # or / expected";
    static constexpr const char* noColonText = "Argsifter: Error: no colon found at the beginning";
    static constexpr const char* valueLossText = "Argsifter: Value data loss, provide sufficient # children";
    static constexpr const char* textLossText = "Argsifter: Text data loss, provide sufficient # children";
    static constexpr const char* unknownTagText = "Argsifter: unknown Type Tag = ";
    static constexpr const char* notUnderstoodText = "Argsifter: OSC format not understood";
    static constexpr const char* runsPastAreaText = "Argsifter: Error: message runs past the 1518-byte area, decoding stopped";
    // What child 1 shows for a message with an unknown type tag.
    static constexpr const char* notUnderstoodAddress = "NOT UNDERSTOOD";

    Argsifter();
    Argsifter(const Argsifter&);
    Argsifter& operator=(const Argsifter&);
    ~Argsifter() override;

    bool SaveChannel(A3dFileSaver& saver) noexcept override;
    bool LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept override;
    void DoDependencyInit(A3d_List* list) noexcept override;
    float GetFloat() noexcept override;

    // Decodes the message already in messageArea and returns the number of 'i', 'f' and 's'
    // tags met. `start` is added to the position of the first argument; the address pattern and
    // the type tag string are always read from the beginning. The size arguments are not used:
    // past the message the area reads as zero, and no read leaves the area.
    virtual int DecodeMessage(unsigned int start, unsigned int, unsigned int);
    // Reverses the four bytes at p in place.
    virtual void Swap4(char* p);
    // n rounded up to the next multiple of 4.
    virtual int Padd4(unsigned int n);

    std::int32_t InstanceNumber() const { return instanceNumber; }

private:
    // The longest address pattern and type tag string taken, with its zero: they are handed to
    // the host from the message area, where they stand.
    static constexpr std::size_t textFieldSize = 128;

    std::int32_t instanceNumber = 0;

    // The copy of the message being decoded; behind the message it reads as zero.
    decoders::PacketArea messageArea;
    float numericValue = 0.0f;
    char stringArgument[oscwire::maxPacketSize] = {};
    ScratchFields scratch;
    // The numeric argument as read, turned into host order in place.
    char rawNumber[4] = {};
    frame::BufferChild bufferChild;
    frame::TextChild addressChild;
    frame::TextChild textChild;
    frame::ValueChild valueChild;
    frame::TextChild typeTagChild;
};
