// A template for a plug-in of one's own: one value channel, Scaler, that sums the values of any
// number of children linked at its first slot, multiplies the sum by the value of the child at
// its second and writes the product into the child at its third. Copy the folder, rename the
// type and give it a GUID of its own (uuidgen).
//
// What it shows:
//   - the slots, defined in the constructor, slot 0 first: a repeating slot (childIndex -1)
//     before two ordinary ones;
//   - reading them: a repeating slot with GetChildFromLinkPosition(slot, n), and so must every
//     slot behind it be read, since GetChild(index) counts positions over all slots (the inputs
//     take as many as are linked);
//   - CheckRenderCount(), by which a channel honours the host's once-per-frame setting;
//   - the class exported whole: its members are defined outside the class, so that they are
//     compiled here and leave the library with it.
#include <cstdint>
#include <cstring>
#include <new>

#include <a3d/sdk.h>

namespace {

// The type's GUID; the base type GUID of a value channel is the host's Value type.
constexpr GUID scalerTypeGuid{0xB7582157, 0x997B, 0x49CA, {0x95, 0x32, 0xA1, 0xB5, 0x6C, 0x4B, 0x19, 0xA2}};
constexpr const char* typeName = "Scaler";

enum Slot : std::int32_t { inputSlot, factorSlot, resultSlot };

// The slots, slot 0 first: accepted type, its GUID, childIndex (-1 for a repeating slot), and
// the description.
struct SlotSpec {
    const char* typeName;
    GUID typeGuid;
    std::int32_t childIndex;
    const char* description;
};
constexpr SlotSpec slots[] = {
    {"Value", valueTypeGuid, -1, "IN values, any number, summed"},
    {"Value", valueTypeGuid, factorSlot, "IN factor (1 when missing)"},
    {"Value", valueTypeGuid, resultSlot, "OUT sum times factor"},
};

// Copies `text` into a fixed field, cut to fit and always terminated.
template <std::size_t N>
void CopyText(char (&field)[N], const char* text) {
    std::size_t length = 0;
    while (length + 1 < N && text[length] != '\0') ++length;
    std::memcpy(field, text, length);
    field[length] = '\0';
}

ChannelType typeRecord;

}  // namespace

class A3D_PLUGIN_API Scaler : public Aco_FloatChannel {
public:
    Scaler();
    Scaler(const Scaler& other);
    Scaler& operator=(const Scaler& other);
    ~Scaler() override;

    // The whole job: read the inputs (evaluating them), write the output, return the product.
    float GetFloat() noexcept override;

private:
    // The last sum, kept for the frames in which the host's once-per-frame setting refuses a
    // second evaluation.
    float lastSum = 0.0f;
};

Scaler::Scaler() {
    SetChannelName(typeName);
    infoSink("Plug-in ", GetChannelName());
    SetChildCreationCount(0);
    ChildCreation definition;
    for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(sizeof slots / sizeof slots[0]); ++slot) {
        definition.Reset();
        CopyText(definition.childType.typeName, slots[slot].typeName);
        definition.childType.typeGuid = slots[slot].typeGuid;
        definition.childIndex = slots[slot].childIndex;
        CopyText(definition.description, slots[slot].description);
        SetChildCreateType(definition, slot);
    }
}

// Member-wise, the host's part first, as the host copies channels.
Scaler::Scaler(const Scaler& other) = default;
Scaler& Scaler::operator=(const Scaler& other) = default;
Scaler::~Scaler() = default;

// A missing factor counts as 1; without an output only the status tells the product. A child of
// a Value slot is a Value (the host links nothing else there), so it is taken as one.
float Scaler::GetFloat() noexcept {
    // Called again in a frame where the host's once-per-frame setting is on: the last value.
    if (!CheckRenderCount()) return currentValue;
    float sum = 0.0f;
    for (std::int32_t n = 0; A3d_Channel* input = GetChildFromLinkPosition(inputSlot, n); ++n)
        sum += static_cast<Aco_FloatChannel*>(input)->GetFloat();
    lastSum = sum;
    Aco_FloatChannel* factor = static_cast<Aco_FloatChannel*>(GetChildFromLinkPosition(factorSlot, 0));
    const float product = sum * (factor ? factor->GetFloat() : 1.0f);
    if (auto* result = static_cast<Aco_FloatChannel*>(GetChildFromLinkPosition(resultSlot, 0))) result->SetFloat(product);
    return currentValue = product;
}

extern "C" A3D_PLUGIN_API ChannelType* GetType() {
    std::memset(typeRecord.typeName, 0, sizeof typeRecord.typeName);
    CopyText(typeRecord.typeName, typeName);
    typeRecord.typeGuid = scalerTypeGuid;
    typeRecord.baseTypeGuid = valueTypeGuid;
    typeRecord.hostWords[2] = 1;
    typeRecord.hostWords[4] = 0;
    return &typeRecord;
}

// No exception may leave a plug-in: a failed allocation gives null.
extern "C" A3D_PLUGIN_API A3d_Channel* InitDLL() {
    try {
        return new (std::nothrow) Scaler();
    } catch (...) {
        return nullptr;
    }
}
