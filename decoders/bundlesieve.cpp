#include "bundlesieve.h"

#include <cstring>

#include "frame/conversions.h"

namespace {
const frame::SlotDefinition slots[] = {
    {"Buffer", bufferTypeGuid, 0, 1, "IN OSC package (Buffer)"},
    {"Value", valueTypeGuid, 1, 0, "OUT budle time stamp(Value)"},
    {"Buffer", bufferTypeGuid, 2, 1, "OUT OSC Message Buffer"},
    {"Value", valueTypeGuid, 3, 2, "OUT Argsifter (Value)"},
    {"QUIBO", anyTypeGuid, 4, 0, "OUT Processing tree (Any)"},
};

constexpr decoders::IntakeLines intakeLines{Bundlesieve::bufferMissingText, Bundlesieve::bufferTooLargeText,
                                             Bundlesieve::bufferUnderflowText};
}  // namespace

const frame::PluginDefinition Bundlesieve::definition = frame::MakePluginDefinition(
    "Bundlesieve", GUID{0x69C1AC0E, 0xD602, 0x40B9, {0xBC, 0x69, 0x6E, 0x49, 0xC6, 0x6B, 0x9E, 0x33}}, valueTypeGuid, slots);

FRAME_COPY_OPERATIONS(Bundlesieve)

Bundlesieve::Bundlesieve() {
    frame::ConstructValueChannel(*this, definition, __DATE__, verbose, {&instanceCount, &instanceNumber});
}

Bundlesieve::~Bundlesieve() = default;

bool Bundlesieve::SaveChannel(A3dFileSaver& saver) noexcept { return frame::SaveThroughBase(*this, saver); }
bool Bundlesieve::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept {
    return frame::LoadThroughBase(*this, loader, group);
}
void Bundlesieve::DoDependencyInit(A3d_List* list) noexcept { frame::RegisterDependencies(*this, list); }

float Bundlesieve::GetFloat() noexcept {
    packageChild = frame::BufferChild::Of(GetChild(packetSlot));
    const std::int32_t size = decoders::TakePacket(*this, packageChild, packetArea, intakeLines);
    if (size < 0) return currentValue = -1.0f;

    timeStampChild = frame::ValueChild::Of(GetChild(timeStampSlot));
    messageChild = frame::BufferChild::Of(GetChild(messageSlot));
    decoderChild = frame::ValueChild::Of(GetChild(decoderSlot));
    treeChild = GetChild(treeSlot);

    const char first = static_cast<char>(packetArea.bytes[0]);
    if (first == oscwire::bundleStart) return currentValue = WalkBundle(static_cast<std::size_t>(size));
    if (first == oscwire::messageStart) return currentValue = HandMessage(static_cast<std::size_t>(size));
    debugSink(badStartText);
    return currentValue = -1.0f;
}

// The decoder's result truncated toward zero, or the missing-decoder status.
std::int32_t Bundlesieve::EvaluateDecoder() {
    if (!decoderChild) return missingDecoderStatus;
    return frame::TruncateToInt32(decoderChild.Evaluate());
}

// A packet that is one message goes to the decoder whole; the processing tree is not run.
float Bundlesieve::HandMessage(std::size_t size) {
    if (messageChild) messageChild.Set(packetArea.bytes, static_cast<std::int32_t>(size));
    const std::int32_t status = EvaluateDecoder();
    if (status > 0) return 1.0f;
    debugSink(messageAbortText, static_cast<float>(status));
    return static_cast<float>(status);
}

// Every element is checked against the bytes that remain before anything of it is read or
// handed on, so a malformed bundle ends the walk without a read past the packet. Elements are
// handed to the message Buffer straight from packetArea: the Buffer copies at once.
float Bundlesieve::WalkBundle(std::size_t size) {
    elementCounter = 0;
    if (size < oscwire::bundleHeaderSize) {
        debugSink(headerCutText, static_cast<std::int32_t>(size));
        return -1.0f;
    }
    // The time stamp child learns when the bundle is due, once, before its first element: 0 for
    // the immediate time tag, otherwise the seconds from now (negative: overdue).
    if (timeStampChild) {
        const std::uint64_t timeTag = oscwire::ReadBig64(packetArea.bytes + oscwire::timeTagOffset);
        const double due = timeTag == oscwire::immediateTimeTag ? 0.0 : oscwire::TimeTagDistance(timeTag, oscwire::CurrentTimeTag());
        timeStampChild.Set(static_cast<float>(due));
    }

    std::size_t remaining = size - oscwire::bundleHeaderSize;
    std::size_t position = oscwire::bundleHeaderSize;
    while (remaining != 0) {
        if (remaining < oscwire::elementSizeFieldSize) {
            debugSink(sizeFieldCutText, static_cast<std::int32_t>(remaining));
            return -1.0f;
        }
        std::memcpy(&elementSize, packetArea.bytes + position, oscwire::elementSizeFieldSize);
        oscwire::Swap4(&elementSize);
        position += oscwire::elementSizeFieldSize;
        remaining -= oscwire::elementSizeFieldSize;
        if (elementSize < 0) {
            debugSink(negativeSizeText, elementSize);
            return -1.0f;
        }
        const std::size_t contentSize = static_cast<std::size_t>(elementSize);
        if (contentSize > remaining) {
            debugSink(overrunText, elementSize);
            return -1.0f;
        }
        if (contentSize > oscwire::maxElementSize) {
            debugSink(elementTooLargeText, elementSize);
            return -1.0f;
        }

        if (messageChild) messageChild.Set(packetArea.bytes + position, elementSize);
        const std::int32_t status = EvaluateDecoder();
        if (status <= 0) {
            debugSink(elementAbortText, static_cast<float>(status));
            return static_cast<float>(status);
        }
        if (treeChild) treeChild->CallChannel();

        ++elementCounter;
        remaining -= contentSize;
        position += contentSize;
    }
    return static_cast<float>(elementCounter);
}

void Bundlesieve::Swap4(char* p) { oscwire::Swap4(p); }
int Bundlesieve::Padd4(unsigned int n) { return static_cast<int>(oscwire::Padd4(n)); }
