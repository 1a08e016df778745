#include "packetsmith.h"


#include <osc/OscException.h>
#include <osc/OscOutboundPacketStream.h>

#include "osc/wire_format.h"

namespace {
const frame::SlotDefinition slots[] = {
    {"Buffer", bufferTypeGuid, 0, 0, "OUT OSC message (Buffer)"},
    {"Text", textTypeGuid, 1, 1, "IN OSC Address Pattern"},
    {"WOZU?", anyTypeGuid, -1, 1, "IN OSC argument (any type)"},
    {"Text", textTypeGuid, 3, 1, "OUT OSC Type Tag (optional, Value)"},
};

// Children 0 and 1 come before the arguments in the host's list.
constexpr int argumentsBegin = 2;

// A name beginning with one of these makes a Value argument an int32.
bool NamesInteger(char first) { return first == 'I' || first == 'i'; }

// The length of a host's text, counted no further than `limit` characters.
std::size_t MeasureHostText(const char* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    return length;
}

// Copies a host's text into a fixed field as frame::BoundedCopy does (a text that does not fit
// is refused and leaves the field empty; null counts as empty) and gives its length, 0 when
// refused. Inline, because these texts are a few characters long: a call of strnlen and one of
// memcpy cost more than scanning and copying them. Nothing past the text's zero byte or past N
// characters is read.
template <std::size_t N>
std::size_t CopyHostText(char (&field)[N], const char* text) {
    const std::size_t length = text ? MeasureHostText(text, N) : N;
    if (length == N) {
        field[0] = '\0';
        return 0;
    }
    oscwire::CopyShort(field, text, length + 1);
    return length;
}

// The size the message will have, counted as arguments are added: address pattern, type tag
// string, arguments. The stream refuses an argument that does not fit by throwing, and a throw
// allocates; asking here first keeps even that failure free of allocation.
class MessageBudget {
public:
    explicit MessageBudget(std::size_t addressLength) : head_(oscwire::StringSize(addressLength)) {}

    // Whether `tags` more arguments taking `bytes` in all still fit; if so they are counted.
    bool Take(std::size_t tags, std::size_t bytes) {
        const std::size_t typeTagSize = oscwire::StringSize(1 + tags_ + tags);  // ',' and the tags
        if (head_ + typeTagSize + bytes_ + bytes > oscwire::maxMessageSize) return false;
        tags_ += tags;
        bytes_ += bytes;
        return true;
    }

private:
    std::size_t head_;
    std::size_t tags_ = 0;
    std::size_t bytes_ = 0;
};
}  // namespace

const frame::PluginDefinition Packetsmith::definition = frame::MakePluginDefinition(
    "Packetsmith", GUID{0x19686054, 0x24D9, 0x4BE2, {0xA2, 0xB0, 0xE4, 0xB2, 0x4F, 0xD7, 0x34, 0x61}}, valueTypeGuid, slots);

FRAME_COPY_OPERATIONS(Packetsmith)

Packetsmith::Packetsmith() { frame::ConstructValueChannel(*this, definition, __DATE__, verbose, {nullptr, nullptr}); }

Packetsmith::~Packetsmith() = default;

bool Packetsmith::SaveChannel(A3dFileSaver& saver) noexcept { return frame::SaveThroughBase(*this, saver); }
bool Packetsmith::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept {
    return frame::LoadThroughBase(*this, loader, group);
}
void Packetsmith::DoDependencyInit(A3d_List* list) noexcept { frame::RegisterDependencies(*this, list); }

// A failure before the message is complete writes neither the Buffer nor the type-tag child.
// A missing Buffer or an unsupported argument is reported and makes -1 the channel's value at
// once, for whatever is evaluated or written after it; the status, stored at the end, is still
// the length of the message built.
float Packetsmith::GetFloat() noexcept {
    alignas(4) char message[oscwire::maxMessageSize];
    // A stream just set up over the buffer is already clear.
    osc::OutboundPacketStream stream(message, sizeof message);

    addressChild = frame::TextChild::Of(GetChild(addressSlot));
    if (!addressChild) {
        debugSink(noAddressChildText);
        return currentValue = -1.0f;
    }
    const char* address = addressChild.Text();
    if (!address) {
        debugSink(noAddressText);
        return currentValue = -1.0f;
    }
    // A pattern too long for scratchText is refused and leaves it empty, which fails here too.
    const std::size_t addressLength = CopyHostText(scratchText, address);
    if (scratchText[0] != oscwire::messageStart) {
        debugSink(badAddressText);
        return currentValue = -1.0f;
    }
    MessageBudget budget(addressLength);
    auto notFitting = [this] {
        debugSink(tooLargeText);
        return currentValue = -1.0f;
    };

    std::size_t size = 0;
    try {
        stream << osc::BeginMessage(scratchText);
        const int count = GetChildCount() - argumentsBegin;
        for (int n = 0; n < count; ++n) {
            argumentChild = GetChildFromLinkPosition(argumentSlot, n);
            if (!argumentChild) continue;
            // A name too long for scratchText is taken as empty.
            CopyHostText(scratchText, argumentChild->GetChannelName());
            const char first = scratchText[0];
            const int kind = GetChildTypeIndex(n + argumentsBegin);
            // The kind is read at the overall index. It is this child's when the host lists the
            // child there, as ours does; a host that lists children otherwise has the child's
            // own type asked again, so that a child of another kind never reaches the wrong
            // reader.
            const bool listed = GetChild(n + argumentsBegin) == argumentChild;
            const frame::ValueChild value = kind != valueKind ? frame::ValueChild()
                                            : listed          ? frame::ValueChild::Of(argumentChild)
                                                              : frame::ValueChild::Checked(argumentChild);
            const frame::VectorChild vector = kind != vectorKind ? frame::VectorChild()
                                              : listed           ? frame::VectorChild::Of(argumentChild)
                                                                 : frame::VectorChild::Checked(argumentChild);
            const frame::TextChild text = kind != textKind ? frame::TextChild()
                                          : listed         ? frame::TextChild::Of(argumentChild)
                                                           : frame::TextChild::Checked(argumentChild);
            if (value) {
                const float v = value.Evaluate();
                if (!budget.Take(1, 4)) return notFitting();
                if (NamesInteger(first))
                    stream << static_cast<osc::int32>(oscwire::Int32Argument(v));
                else
                    stream << v;
            } else if (vector) {
                const frame::Vector3 xyz = vector.Get();
                if (!budget.Take(3, 12)) return notFitting();
                stream << xyz.x << xyz.y << xyz.z;
            } else if (text) {
                const char* content = text.Text();
                if (!content) {
                    debugSink(emptyTextArgumentText);
                    content = "";
                }
                // Measured no further than the message could hold.
                const std::size_t length = MeasureHostText(content, oscwire::maxMessageSize);
                if (!budget.Take(1, oscwire::StringSize(length))) return notFitting();
                stream << content;
            } else {
                debugSink(unsupportedText, static_cast<std::int32_t>(kind));
                currentValue = -1.0f;
            }
        }
        stream << osc::EndMessage;
        size = stream.Size();
    } catch (const osc::OutOfBufferMemoryException&) {
        // Only if the stream counted otherwise than the budget.
        return notFitting();
    } catch (const osc::Exception& e) {
        debugSink(notBuiltText, e.what());
        return currentValue = -1.0f;
    }

    // The type tag string as it stands in the message; one too long for builtTypeTags leaves
    // it empty.
    const std::size_t typeTagOffset = oscwire::StringSize(addressLength);
    const std::size_t available = size - typeTagOffset;
    const std::size_t tagLength = oscwire::MeasureString(message + typeTagOffset, available);
    oscwire::CopyMeasured(builtTypeTags, message + typeTagOffset, tagLength == oscwire::unterminated ? available : tagLength);

    bufferChild = frame::BufferChild::Of(GetChild(bufferSlot));
    if (bufferChild) {
        bufferChild.Set(message, static_cast<std::int32_t>(size));
    } else {
        debugSink(bufferMissingText);
        currentValue = -1.0f;
    }
    typeTagChild = frame::TextChild::Of(GetChildFromLinkPosition(typeTagSlot, 0));
    if (typeTagChild) typeTagChild.Set(builtTypeTags);
    return currentValue = static_cast<float>(size);
}

int Packetsmith::GetChildTypeIndex(int childIndex) {
    A3d_Channel* child = GetChild(childIndex);
    if (!child) return noChildKind;
    const ChannelType type = child->GetChannelType();
    static const struct {
        const GUID* base;
        ChildKind kind;
    } kinds[] = {{&anyTypeGuid, anyKind},     {&valueTypeGuid, valueKind}, {&vectorTypeGuid, vectorKind},
                 {&matrixTypeGuid, matrixKind}, {&textTypeGuid, textKind},   {&bufferTypeGuid, bufferKind}};
    for (const auto& k : kinds)
        if (type.baseTypeGuid == *k.base) return k.kind;
    return type.typeGuid == anyTypeGuid ? ownAnyKind : otherKind;
}
