// Wideslot: a plug-in of as many slots as $WIDESLOT_SLOTS says (4 when unset), every one an
// ordinary Value slot, so that the growth benchmark can measure what defining, listing and
// linking slots costs as their number grows. Its evaluation answers 0.
#include <cstdlib>

#include <a3d/sdk.h>

#include "tests/support/test_plugin_entry.h"

namespace {
// More slots than this are not asked for: a hundred million would take gigabytes of the host's.
constexpr long mostSlots = 10000000;

int SlotCount() {
    const char* text = std::getenv("WIDESLOT_SLOTS");
    if (!text || !*text) return 4;
    char* end = nullptr;
    const long count = std::strtol(text, &end, 10);
    if (*end != '\0' || count < 0) return 4;
    return static_cast<int>(count < mostSlots ? count : mostSlots);
}
}  // namespace

class Wideslot : public Aco_FloatChannel {
public:
    Wideslot() {
        SetChannelName("Wideslot");
        SetChildCreationCount(0);
        const int count = SlotCount();
        for (int slot = 0; slot < count; ++slot) DefineValueSlot(*this, slot, "IN a value");
    }
    float GetFloat() noexcept override { return currentValue = 0.0f; }
};

A3D_TEST_VALUE_PLUGIN(Wideslot, "Wideslot", {0x6C1D2E7A, 0x41B3, 0x4F8E, {0x9A, 0x05, 0x3D, 0x72, 0xE8, 0x1B, 0xC4, 0x66}})
