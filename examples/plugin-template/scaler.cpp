// A template for a plug-in of one's own: one value channel, Scaler, that multiplies the value
// of its first child by the value of its second and writes the product into its third. Copy the
// folder, rename the type and give it a GUID of its own (uuidgen).
#include <cstdint>
#include <cstring>
#include <new>

#include <a3d/sdk.h>

namespace {

// The type's GUID; the base type GUID of a value channel is the host's Value type.
constexpr GUID scalerTypeGuid{0xB7582157, 0x997B, 0x49CA, {0x95, 0x32, 0xA1, 0xB5, 0x6C, 0x4B, 0x19, 0xA2}};
constexpr const char* typeName = "Scaler";

enum Slot : std::int32_t { inputSlot, factorSlot, resultSlot };

// The slots, slot 0 first: accepted type, its GUID, description.
struct SlotSpec {
    const char* typeName;
    GUID typeGuid;
    const char* description;
};
constexpr SlotSpec slots[] = {
    {"Value", valueTypeGuid, "IN value"},
    {"Value", valueTypeGuid, "IN factor (1 when missing)"},
    {"Value", valueTypeGuid, "OUT value times factor"},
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
    Scaler() {
        SetChannelName(typeName);
        infoSink("Plug-in ", GetChannelName());
        SetChildCreationCount(0);
        ChildCreation definition;
        for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(sizeof slots / sizeof slots[0]); ++slot) {
            definition.Reset();
            CopyText(definition.childType.typeName, slots[slot].typeName);
            definition.childType.typeGuid = slots[slot].typeGuid;
            definition.childIndex = slot;
            CopyText(definition.description, slots[slot].description);
            SetChildCreateType(definition, slot);
        }
    }

    // The whole job: read the inputs (evaluating them), write the output, return the product.
    // A missing input counts as 0, a missing factor as 1; without an output only the status
    // tells the product.
    float GetFloat() noexcept override {
        Aco_FloatChannel* input = A3d_As<Aco_FloatChannel>(GetChild(inputSlot));
        Aco_FloatChannel* factor = A3d_As<Aco_FloatChannel>(GetChild(factorSlot));
        const float product = (input ? input->GetFloat() : 0.0f) * (factor ? factor->GetFloat() : 1.0f);
        if (Aco_FloatChannel* result = A3d_As<Aco_FloatChannel>(GetChild(resultSlot))) result->SetFloat(product);
        return currentValue = product;
    }
};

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
