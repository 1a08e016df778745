#include "argsifter.h"

#include <cstring>

namespace {
const frame::SlotDefinition slots[] = {
    {"Buffer", bufferTypeGuid, 0, 2, "IN OSC Message (Buffer)"},
    {"Text", textTypeGuid, 1, 1, "OUT OSC Address Pattern (Text)"},
    {"Text", textTypeGuid, -1, 1, "OUT OSC Argument (Text)"},
    {"Value", valueTypeGuid, -1, 0, "OUT OSC Argument (Value)"},
    {"Text", textTypeGuid, 4, 1, "OUT OSC Type Tag (optional, Value)"},
};

constexpr decoders::IntakeLines intakeLines{Argsifter::bufferMissingText, Argsifter::bufferTooLargeText,
                                             Argsifter::bufferUnderflowText};

}  // namespace

const frame::PluginDefinition Argsifter::definition = frame::MakePluginDefinition(
    "Argsifter", GUID{0xD14EE876, 0x1A64, 0x4C3C, {0x94, 0xB6, 0xD8, 0xC9, 0x30, 0x24, 0xC6, 0x04}}, valueTypeGuid, slots);

FRAME_COPY_OPERATIONS(Argsifter)

Argsifter::Argsifter() {
    frame::ConstructValueChannel(*this, definition, __DATE__, verbose, {&instanceCount, &instanceNumber});
}

Argsifter::~Argsifter() = default;

bool Argsifter::SaveChannel(A3dFileSaver& saver) noexcept { return frame::SaveThroughBase(*this, saver); }
bool Argsifter::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept {
    return frame::LoadThroughBase(*this, loader, group);
}
void Argsifter::DoDependencyInit(A3d_List* list) noexcept { frame::RegisterDependencies(*this, list); }

// The failures of the Buffer itself (missing, too large, too small) leave the channel's stored
// value as it was; every other outcome is stored.
float Argsifter::GetFloat() noexcept {
    numericValue = 0.0f;
    bufferChild = frame::BufferChild::Of(GetChild(bufferSlot));
    const std::int32_t size = decoders::TakePacket(*this, bufferChild, messageArea, intakeLines);
    if (size < 0) return -1.0f;
    stringArgument[0] = '\0';

    const char first = static_cast<char>(messageArea.bytes[0]);
    if (first == oscwire::bundleStart) {
        debugSink(bundleText);
        currentValue = -3.0f;
    } else if (first == oscwire::messageStart) {
        const unsigned int n = static_cast<unsigned int>(size);
        currentValue = static_cast<float>(DecodeMessage(0, n, n));
    } else {
        debugSink(badStartText);
        currentValue = -1.0f;
    }
    return currentValue;
}

// Every item is read only when it lies wholly inside messageArea: a number needs its four
// bytes there, a string its zero byte. The first item that does not ends the decoding with one
// line, and the tags met so far are the result; children already written keep what they got.
int Argsifter::DecodeMessage(unsigned int start, unsigned int, unsigned int) {
    constexpr std::size_t areaSize = decltype(messageArea)::size;
    const unsigned char* area = messageArea.bytes;

    addressChild = frame::TextChild::Of(GetChild(addressSlot));
    const std::size_t addressLength = oscwire::MeasureString(area, areaSize);
    if (addressLength == oscwire::unterminated) {
        debugSink(runsPastAreaText);
        return 0;
    }
    // The address pattern stands in the area with its zero, and the host copies it from there;
    // one of textFieldSize characters or more is refused as a bounded copy refuses it, and the
    // child gets the empty text.
    const char* address = addressLength < textFieldSize ? reinterpret_cast<const char*>(area) : "";
    if (addressChild) addressChild.Set(address);

    // The type tag string and the arguments are found from the address pattern's real length,
    // even when it was too long for addressText.
    const std::size_t typeTagOffset = oscwire::StringSize(addressLength);
    const std::size_t typeTagLength =
        typeTagOffset < areaSize ? oscwire::MeasureString(area + typeTagOffset, areaSize - typeTagOffset)
                                 : oscwire::unterminated;
    if (typeTagLength == oscwire::unterminated) {
        debugSink(runsPastAreaText);
        return 0;
    }
    // So is the type tag string, which the decoding below walks where it stands.
    const char* typeTags = typeTagLength < textFieldSize ? reinterpret_cast<const char*>(area + typeTagOffset) : "";
    typeTagChild = frame::TextChild::Of(GetChildFromLinkPosition(typeTagSlot, 0));
    if (typeTagChild) typeTagChild.Set(typeTags);
    // A type tag string too long to take is taken as empty, so this is reported and nothing is
    // decoded.
    if (typeTags[0] != oscwire::typeTagStart) debugSink(noColonText);

    // 64 bits: `start` may be anything a caller passes.
    std::uint64_t position = std::uint64_t{start} + typeTagOffset + oscwire::StringSize(typeTagLength);
    std::int32_t j = 0;
    std::int32_t k = 0;
    for (const char* tag = typeTags + (typeTags[0] ? 1 : 0); *tag; ++tag) {
        switch (*tag) {
        case oscwire::typeTagStart:
            break;
        case oscwire::tagInt32:
        case oscwire::tagFloat32: {
            if (position > areaSize - 4) {
                debugSink(runsPastAreaText);
                return j + k;
            }
            std::memcpy(rawNumber, area + position, 4);
            oscwire::Swap4(rawNumber);
            if (*tag == oscwire::tagInt32) {
                std::int32_t number;
                std::memcpy(&number, rawNumber, 4);
                numericValue = static_cast<float>(number);
            } else {
                std::memcpy(&numericValue, rawNumber, 4);
            }
            valueChild = frame::ValueChild::Of(GetChildFromLinkPosition(valueSlot, j));
            if (valueChild)
                valueChild.Set(numericValue);
            else
                warningSink(valueLossText);
            position += 4;
            ++j;
            break;
        }
        case oscwire::tagString: {
            const std::size_t length = position < areaSize
                                           ? oscwire::MeasureString(area + position, areaSize - static_cast<std::size_t>(position))
                                           : oscwire::unterminated;
            if (length == oscwire::unterminated) {
                debugSink(runsPastAreaText);
                return j + k;
            }
            // A string inside the area always fits the area-sized field.
            oscwire::CopyMeasured(stringArgument, area + position, length);
            textChild = frame::TextChild::Of(GetChildFromLinkPosition(textSlot, k));
            if (textChild)
                textChild.Set(reinterpret_cast<const char*>(area + position));
            else
                warningSink(textLossText);
            position += oscwire::StringSize(length);
            ++k;
            break;
        }
        default:
            debugSink(unknownTagText);
            debugSink(notUnderstoodText);
            if (addressChild) addressChild.Set(notUnderstoodAddress);
            break;
        }
    }
    return j + k;
}

void Argsifter::Swap4(char* p) { oscwire::Swap4(p); }
int Argsifter::Padd4(unsigned int n) { return static_cast<int>(oscwire::Padd4(n)); }
