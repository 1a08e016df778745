// A plug-in built like Packetsmith (the same oscpack objects, the same run-time) whose evaluation
// makes oscpack throw and catches what it throws. Packetsmith itself counts the message's size
// before each argument, exactly as oscpack does, so its own handlers cannot be reached by any
// input; this channel takes the same road on purpose.
#include <osc/OscException.h>
#include <osc/OscOutboundPacketStream.h>

#include "frame/plugin_exports.h"

namespace {
const frame::SlotDefinition slots[] = {
    {"Value", valueTypeGuid, 0, 1, "IN which failure (0: no room, 1: message begun twice)"},
};

// Its destructor writes a line when the library is unloaded: a DLL's static objects end with
// the DLL, which the field tests check.
struct UnloadNotice {
    ~UnloadNotice() { ShowDebugMessage{SinkLevel::Debug}("ThrowProbe: unloaded"); }
} unloadNotice;
}  // namespace

class PLUGIN_API ThrowProbe final : public Aco_FloatChannel {
public:
    static const frame::PluginDefinition definition;

    ThrowProbe() { frame::ConstructValueChannel(*this, definition, __DATE__, false, {nullptr, nullptr}); }

    // 1 when oscpack's out-of-room exception was caught by its own type, 2 when a misuse was
    // caught as std::exception, with what() on the debug sink; 0 when nothing was thrown.
    float GetFloat() noexcept override {
        Aco_FloatChannel* which = A3d_As<Aco_FloatChannel>(GetChild(0));
        char area[16];
        osc::OutboundPacketStream stream(area, sizeof area);
        try {
            if (which && which->GetFloat() == 1.0f) {
                stream << osc::BeginMessage("/a");
                stream << osc::BeginMessage("/b");
            } else {
                stream << osc::BeginMessage("/an/address/longer/than/the/area");
            }
        } catch (const osc::OutOfBufferMemoryException& e) {
            debugSink("ThrowProbe: ", e.what());
            return currentValue = 1.0f;
        } catch (const std::exception& e) {
            debugSink("ThrowProbe: ", e.what());
            return currentValue = 2.0f;
        }
        return currentValue = 0.0f;
    }
};

const frame::PluginDefinition ThrowProbe::definition = frame::MakePluginDefinition(
    "ThrowProbe", GUID{0x4F1E3C2A, 0x7B6D, 0x4E5F, {0x90, 0x81, 0x72, 0x63, 0x54, 0x45, 0x36, 0x27}}, valueTypeGuid, slots);

FRAME_EXPORT_PLUGIN(ThrowProbe)
