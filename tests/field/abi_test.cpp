// The host base as a host built with Microsoft's compiler calls it: through virtual table slot
// numbers, with one destructor slot, and exceptions handled by the VC8 run-time.
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <a3d/sdk.h>
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/support/field_check.h"
#include "tests/contract/host_layout.h"

namespace {

// The name of the last operation a SlotProbe ran.
const char* lastCall = nullptr;

// A value channel that overrides every operation of the host base and notes which one ran.
class SlotProbe final : public Aco_FloatChannel {
public:
    ~SlotProbe() override { lastCall = "destructor"; }
    void CallChannel() noexcept override { lastCall = "CallChannel"; }
    void OneTimeInitialize() noexcept override { lastCall = "OneTimeInitialize"; }
    void DoEvent(std::int32_t) noexcept override { lastCall = "DoEvent"; }
    ChannelType GetChannelType() noexcept override {
        lastCall = "GetChannelType";
        return ChannelType();
    }
    bool SaveChannel(A3dFileSaver&) noexcept override { return lastCall = "SaveChannel", true; }
    bool LoadChannel(A3dFileLoader&, A3d_ChannelGroup*) noexcept override { return lastCall = "LoadChannel", true; }
    void SetChannelInterfaceType(const ChannelType&) noexcept override { lastCall = "SetChannelInterfaceType"; }
    A3d_Channel* GetChannelFromChannel(std::int32_t) noexcept override { return lastCall = "GetChannelFromChannel", nullptr; }
    std::uint32_t GetTimeStamp() noexcept override { return lastCall = "GetTimeStamp", 0; }
    void SetTimeStamp(std::uint32_t) noexcept override { lastCall = "SetTimeStamp"; }
    void DoDependencyInit(A3d_List*) noexcept override { lastCall = "DoDependencyInit"; }
    bool CheckIndexNrRemoval(std::int32_t) noexcept override { return lastCall = "CheckIndexNrRemoval", true; }
    A3d_Channel* GetInternalChild(std::int32_t) noexcept override { return lastCall = "GetInternalChild", nullptr; }
    bool CheckPublicChannelInstanceRemoval(A3d_Channel*) noexcept override {
        return lastCall = "CheckPublicChannelInstanceRemoval", true;
    }
    void AddMetaData(const char*, const char*) noexcept override { lastCall = "AddMetaData"; }
    void SetChannelGroup(A3d_ChannelGroup*) noexcept override { lastCall = "SetChannelGroup"; }
    void* GetFeedbackClass() noexcept override { return lastCall = "GetFeedbackClass", nullptr; }
    void SetContextRenderCountName(const char*) noexcept override { lastCall = "SetContextRenderCountName"; }
    const char* GetContextRenderCountName() noexcept override { return lastCall = "GetContextRenderCountName", ""; }
    float GetFloat() noexcept override { return lastCall = "GetFloat", 0.0f; }
    float GetOldFloat() noexcept override { return lastCall = "GetOldFloat", 0.0f; }
    void SetFloat(float) noexcept override { lastCall = "SetFloat"; }
    float GetDefaultFloat() noexcept override { return lastCall = "GetDefaultFloat", 0.0f; }
    void SetDefaultFloat(float) noexcept override { lastCall = "SetDefaultFloat"; }
    bool GetDefaultFloatSetting() noexcept override { return lastCall = "GetDefaultFloatSetting", false; }
    void SetDefaultFloatSetting(bool) noexcept override { lastCall = "SetDefaultFloatSetting"; }

    // Where the deleting destructor handed the memory back.
    static void operator delete(void* memory) {
        freed = memory;
        ::operator delete(memory);
    }
    static const void* freed;
};
const void* SlotProbe::freed = nullptr;

// Calls slot `slot` of `object`'s virtual table as the host does, with the member calling
// convention of 32-bit MSVC (`this` in ECX).
template <typename Result, typename... Arguments>
Result CallSlot(void* object, int slot, Arguments... arguments) {
    using Function = Result(__thiscall*)(void*, Arguments...);
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Function>(table[slot])(object, arguments...);
}

// Calls slot `slot` with arguments of the right kinds for the operation the host keeps there.
// GetChannelType returns its record through a pointer the caller passes after `this`.
void CallOperation(void* object, int slot) {
    ChannelType type;
    A3dFileSaver* saver = nullptr;
    A3dFileLoader* loader = nullptr;
    switch (slot) {
    case 0: CallSlot<void*>(object, 0, 0u); break;  // the destructor, without freeing
    case 3: CallSlot<void>(object, slot, 7); break;
    case 4: CallSlot<ChannelType*>(object, slot, &type); break;
    case 5: CallSlot<bool>(object, slot, saver); break;
    case 6: CallSlot<bool>(object, slot, loader, static_cast<A3d_ChannelGroup*>(nullptr)); break;
    case 7: CallSlot<void>(object, slot, static_cast<const ChannelType*>(&type)); break;
    case 8: case 12: case 13: CallSlot<void*>(object, slot, 0); break;
    case 10: CallSlot<void>(object, slot, 1u); break;
    case 11: case 16: CallSlot<void>(object, slot, static_cast<void*>(nullptr)); break;
    case 14: CallSlot<bool>(object, slot, static_cast<A3d_Channel*>(nullptr)); break;
    case 15: CallSlot<void>(object, slot, "key", "value"); break;
    case 18: CallSlot<void>(object, slot, "count"); break;
    case 20: case 21: case 23: case 25: CallSlot<float>(object, slot); break;
    case 22: case 24: CallSlot<void>(object, slot, 1.0f); break;
    case 26: CallSlot<void>(object, slot, true); break;
    default: CallSlot<void*>(object, slot); break;
    }
}

constexpr int channelSlotCount = sizeof host_layout::channelSlots / sizeof host_layout::channelSlots[0];
constexpr int floatSlotCount = sizeof host_layout::floatChannelSlots / sizeof host_layout::floatChannelSlots[0];

const char* ExpectedOperation(int slot) {
    return slot < channelSlotCount ? host_layout::channelSlots[slot] : host_layout::floatChannelSlots[slot - channelSlotCount];
}

}  // namespace

// Each slot number reaches the operation the host keeps there, the destructor included.
FIELD_TEST(EachSlotRunsTheOperationTheHostExpectsThere) {
    for (int slot = 0; slot < channelSlotCount + floatSlotCount; ++slot) {
        alignas(SlotProbe) unsigned char storage[sizeof(SlotProbe)];
        SlotProbe* probe = new (storage) SlotProbe();
        lastCall = nullptr;
        CallOperation(probe, slot);
        if (!lastCall || std::strcmp(lastCall, ExpectedOperation(slot)) != 0)
            fieldcheck::Fail(__FILE__, __LINE__, "slot " + std::to_string(slot) + " ran " + fieldcheck::Show(lastCall) +
                                                     ", expected " + ExpectedOperation(slot));
        if (slot != 0) probe->~SlotProbe();
    }
}

// The deleting form in slot 0 frees the instance with the run-time's delete, as the host ends
// an instance; the plain form (flag 0) leaves the memory alone.
FIELD_TEST(SlotZeroIsTheDeletingDestructor) {
    SlotProbe* probe = new SlotProbe();
    const void* address = probe;
    lastCall = nullptr;
    SlotProbe::freed = nullptr;
    CallSlot<void*>(probe, 0, 1u);
    FIELD_CHECK_EQ(lastCall, std::string("destructor"));
    FIELD_CHECK_EQ(SlotProbe::freed, address);

    alignas(SlotProbe) unsigned char storage[sizeof(SlotProbe)];
    SlotProbe* inPlace = new (storage) SlotProbe();
    SlotProbe::freed = nullptr;
    CallSlot<void*>(inPlace, 0, 0u);
    FIELD_CHECK_EQ(SlotProbe::freed, static_cast<const void*>(nullptr));
}

// The host library's own implementations sit in the same slots: a Value channel built by the
// host library keeps what slot 22 (SetFloat) stores and gives it back from slot 20 (GetFloat);
// slots 10 and 9 set and read the time stamp.
FIELD_TEST(TheHostLibrarysOwnOperationsAnswerByIndex) {
    host::ValueChannel value(0.0f);
    CallSlot<void>(&value, 22, 2.5f);
    FIELD_CHECK_EQ(CallSlot<float>(&value, 20), 2.5f);
    FIELD_CHECK_EQ(value.GetFloat(), 2.5f);
    CallSlot<void>(&value, 10, 77u);
    FIELD_CHECK_EQ(CallSlot<std::uint32_t>(&value, 9), 77u);
    ChannelType type;
    std::strcpy(type.typeName, "Probe");
    CallSlot<void>(&value, 7, static_cast<const ChannelType*>(&type));
    ChannelType returned;
    CallSlot<ChannelType*>(&value, 4, &returned);
    FIELD_CHECK_EQ(std::string(returned.typeName), std::string("Probe"));
}

namespace {

// Throws, catches, and inside the catch block throws again with `throw;` into a handler of the
// same function: the case that crashed on msvcr80 without a realigned stack.
int RethrowInsideCatch() {
    try {
        try {
            throw std::runtime_error("first");
        } catch (const std::exception&) {
            throw;
        }
    } catch (const std::runtime_error& e) {
        return std::strcmp(e.what(), "first") == 0 ? 1 : -1;
    } catch (...) {
        return -2;
    }
    return 0;
}

struct Counted {
    ~Counted() { ++destroyed; }
    static int destroyed;
};
int Counted::destroyed = 0;

int ThrowThroughFrames(int depth) {
    Counted local;
    if (depth == 0) throw std::out_of_range("deep");
    return ThrowThroughFrames(depth - 1) + 1;
}

}  // namespace

FIELD_TEST(ARethrowInsideACatchBlockReachesTheOuterHandler) { FIELD_CHECK_EQ(RethrowInsideCatch(), 1); }

// An exception caught as its base class, after unwinding frames whose objects are destroyed on
// the way; the message is the run-time's std::exception's.
FIELD_TEST(AnExceptionUnwindsFramesAndIsCaughtByItsBase) {
    Counted::destroyed = 0;
    std::string message;
    try {
        ThrowThroughFrames(5);
    } catch (const std::logic_error& e) {
        message = e.what();
    }
    FIELD_CHECK_EQ(message, std::string("deep"));
    FIELD_CHECK_EQ(Counted::destroyed, 6);
}

// The non-throwing new, which the VC8 run-time lacks, gives null instead of throwing.
FIELD_TEST(NothrowNewGivesNullWhenNoMemoryCanBeHad) {
    void* memory = ::operator new(static_cast<std::size_t>(-1) / 2, std::nothrow);
    FIELD_CHECK(memory == nullptr);
    bool threw = false;
    try {
        void* again = ::operator new(static_cast<std::size_t>(-1) / 2);
        ::operator delete(again);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    FIELD_CHECK(threw);
}
