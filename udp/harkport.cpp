#include "harkport.h"

#include <cstring>

#include "frame/bounded_copy.h"
#include "frame/conversions.h"
#include "osc/wire_format.h"

namespace {
const frame::SlotDefinition slots[] = {
    {"Text", textTypeGuid, 0, 1, "IN local IP address"},
    {"Value", valueTypeGuid, 1, 1, "IN local port"},
    {"Value", valueTypeGuid, 2, 1, "IN decodeMode (value)"},
    {"Text", textTypeGuid, 3, 0, "OUT Argument (Text)"},
    {"Value", valueTypeGuid, 4, 0, "OUT Argument (Value)"},
    {"Value Vector", vectorTypeGuid, 5, 0, "OUT Argument (Vector)"},
    {"Matrix", matrixTypeGuid, 6, 0, "OUT Argument (matrix)"},
    {"Text", textTypeGuid, 7, 0, "OUT OSC Address Pattern (Text)"},
    {"Text", textTypeGuid, 8, 0, "OUT sender IP address (text)"},
    {"Value", valueTypeGuid, 9, 0, "OUT sender port (value)"},
};

// The lines Harkport writes.
constexpr const char* modeOutOfRangeLine = "Harkport: mode out of range";
constexpr const char* unsupportedFormatLine = "Harkport: unsupported OSC format ";
constexpr const char* notUnderstoodLine = "Harkport: OSC format not understood";

// Harkport's endpoint: "socket failed" at every evaluation in the failed state, and a failed
// set-up leaves the channel's value alone.
const udp::ReaderPolicy readerPolicy = [] {
    udp::ReaderPolicy p;
    p.startupFailedLine = "Harkport: WSAstartup failed: ";
    p.bindFailedLine = "Harkport: bind failed: ";
    p.nonBlockingFailedLine = "Harkport: ioctrlsocket failed: ";
    p.recvfromFailedLine = "Harkport: recvfrom failed: ";
    p.socketFailedLine = "Harkport: socket failed ";
    p.setupOkLine = "Harkport: socketsetup OK.";
    p.portLine = "Port = ";
    p.socketFailedOnce = false;
    p.storesFailureStatus = false;
    p.verbose = &Harkport::verbose;
    return p;
}();

enum DecodeMode : std::int16_t { oscMode, hexMode };

// A bounded copy of the text in the `available` bytes at p: it ends at its first zero byte or
// at the end of the range (frame::BoundedCopyFrom's rule), and one that does not fit is
// refused and leaves the field empty. Gives the length of what the field holds. Measured and
// copied inline: these texts are short, and a memchr and a memcpy call would cost more.
template <std::size_t N>
std::size_t CopyBounded(char (&field)[N], const std::uint8_t* p, std::size_t available) {
    const std::size_t measured = oscwire::MeasureString(p, available);
    const std::size_t length = measured == oscwire::unterminated ? available : measured;
    return oscwire::CopyMeasured(field, p, length) ? length : 0;
}

// The received message as Harkport reads it: the whole receive area (the datagram, zero
// bytes after it, and the area's closing zero byte). Harkport reads no further into it than
// two tagText-sized texts and three argument words, which the area holds (see DecodeMessage).
class MessageView {
public:
    explicit MessageView(const std::uint8_t* area) : area_(area) {}

    // An OSC argument word at `offset`, turned from the wire's big-endian order.
    std::uint32_t Word(std::size_t offset) const { return oscwire::ReadBig32(area_ + offset); }
    float FloatWord(std::size_t offset) const {
        std::uint32_t bits = Word(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    float IntWordAsFloat(std::size_t offset) const {
        return static_cast<float>(static_cast<std::int32_t>(Word(offset)));
    }
    // Copies the text beginning at `offset` into `field` (refused when it does not fit, which
    // leaves the field empty) and gives the length of what the field holds.
    template <std::size_t N>
    std::size_t CopyText(char (&field)[N], std::size_t offset) const {
        return CopyBounded(field, area_ + offset, size - offset);
    }

    static constexpr std::size_t size = udp::receiveAreaSize + 1;

private:
    const std::uint8_t* area_;
};
}  // namespace

const frame::PluginDefinition Harkport::definition = frame::MakePluginDefinition(
    "Harkport", GUID{0x8CD5C5D4, 0x1F75, 0x4CCD, {0x87, 0x42, 0x7F, 0x1B, 0x9A, 0x60, 0x51, 0x39}}, valueTypeGuid, slots);

FRAME_COPY_OPERATIONS(Harkport)

Harkport::Harkport() : endpoint(readerPolicy) {
    frame::ConstructValueChannel(*this, definition, __DATE__, verbose, {&instanceCount, &instanceNumber});
    if (verbose) debugSink("Harkport constructor end ...");
}

Harkport::~Harkport() {
    debugSink("Harkport: destructor call ...");
    --instanceCount;
    endpoint.Release();
}

bool Harkport::SaveChannel(A3dFileSaver& saver) noexcept { return frame::SaveThroughBase(*this, saver); }
bool Harkport::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept {
    return frame::LoadThroughBase(*this, loader, group);
}
void Harkport::DoDependencyInit(A3d_List* list) noexcept { frame::RegisterDependencies(*this, list); }

float Harkport::GetFloat() noexcept {
    return endpoint.Evaluate(*this, currentValue, fields, [this](std::int32_t n) { DecodeDatagram(n); });
}

void Harkport::DecodeDatagram(std::int32_t n) {
    const std::uint8_t* area = endpoint.ReceiveArea();
    decodeMode = 0;
    if (const frame::ValueChild modeChild = frame::ValueChild::Of(GetChild(udp::decodeModeSlot)))
        decodeMode = frame::LowSigned16(modeChild.Evaluate());

    switch (decodeMode) {
    case oscMode:
        DecodeMessage(n);
        break;
    case hexMode:
        debugSink(hexdump(area, n));
        if (const frame::TextChild patternChild = frame::TextChild::Of(GetChild(addressSlot))) patternChild.Set(fields.hexText);
        frame::BoundedCopyFrom(fields.textData, area, static_cast<std::size_t>(n));
        if (const frame::TextChild textChild = frame::TextChild::Of(GetChild(udp::textSlot))) textChild.Set(fields.textData);
        endpoint.SetStatus(n);
        break;
    default:
        // The status stays what the previous evaluation left.
        debugSink(modeOutOfRangeLine, static_cast<std::int32_t>(decodeMode));
        break;
    }
}

void Harkport::Refuse(const char* line) {
    debugSink(line);
    // The address pattern was handed on before the message turned out unreadable.
    if (const frame::TextChild patternChild = frame::TextChild::Of(GetChild(addressSlot))) patternChild.Set("");
    endpoint.SetStatus(-1);
}

void Harkport::DecodeMessage(std::int32_t n) {
    const std::size_t length = static_cast<std::size_t>(n);
    const MessageView message(endpoint.ReceiveArea());

    // The address pattern: the datagram's bytes up to the first zero byte. A pattern too long
    // for tagText is refused, and the type tag string is then looked for right behind an
    // empty pattern.
    const std::size_t addressLength = CopyBounded(tagText, endpoint.ReceiveArea(), length);
    if (const frame::TextChild patternChild = frame::TextChild::Of(GetChild(addressSlot))) patternChild.Set(tagText);
    const std::size_t tagOffset = oscwire::StringSize(addressLength);

    const std::size_t tagLength = message.CopyText(tagText, tagOffset);
    const std::size_t firstArgument = tagOffset + oscwire::StringSize(tagLength);
    // Both texts are shorter than tagText, so the type tags and the (at most three) argument
    // words read below lie inside the area, whatever the datagram holds.
    static_assert(2 * oscwire::StringSize(sizeof tagText - 1) + 3 * 4 <= MessageView::size,
                  "Harkport's reads must stay inside the receive area");
    const char firstTag = tagText[0] == ',' ? tagText[1] : '\0';

    if (firstTag == 'f' || firstTag == 'i') {
        if (length == tagOffset + 8) {
            // Exactly as long as a message with one argument.
            const std::size_t word = tagOffset + 4;
            if (firstTag == 'f') {
                fields.valueData = message.FloatWord(word);
                if (const frame::ValueChild valueChild = frame::ValueChild::Of(GetChild(udp::valueSlot)))
                    valueChild.Set(fields.valueData);
            } else if (const frame::ValueChild valueChild = frame::ValueChild::Of(GetChild(udp::valueSlot))) {
                valueChild.Set(message.IntWordAsFloat(word));
            }
            endpoint.SetStatus(2);
            return;
        }
        const std::size_t count = tagLength - 1;
        if (count >= 4) {
            Refuse(notUnderstoodLine);
            return;
        }
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t word = firstArgument + 4 * j;
            fields.vectorData[j] = tagText[j + 1] == 'f' ? message.FloatWord(word) : message.IntWordAsFloat(word);
        }
        if (const frame::VectorChild vectorChild = frame::VectorChild::Of(GetChild(udp::vectorSlot)))
            vectorChild.Set(frame::Vector3{fields.vectorData[0], fields.vectorData[1], fields.vectorData[2]});
        endpoint.SetStatus(3);
        return;
    }

    if (firstTag == 's') {
        // Only the first string is read; the status stays what the previous evaluation left.
        message.CopyText(fields.textData, firstArgument);
        if (const frame::TextChild textChild = frame::TextChild::Of(GetChild(udp::textSlot))) textChild.Set(fields.textData);
        return;
    }

    Refuse(unsupportedFormatLine);
}
