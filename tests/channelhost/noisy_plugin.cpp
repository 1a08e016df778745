// Noisy: a plug-in whose texts hold what must never reach a terminal as it is: its type name
// and its slot's description a line break, ESC sequences and C1 controls, and its one evaluation
// writes such a line and fails, so that every place channelhost prints a plug-in's text shows it.
#include <a3d/sdk.h>

#include "tests/support/test_plugin_entry.h"

namespace {
// Clears the screen and starts a new line; U+009B (CSI to some terminals, in UTF-8) ends it, so
// that a graph can still name the type.
constexpr char typeName[] = "Noisy\x1b[2J\nType\xc2\x9b";
// Turns the text red, then a raw byte 0x9B (CSI in an 8-bit terminal) and a carriage return.
constexpr char description[] = "IN level\x1b[31m\x9b" "1m\r";
constexpr char evaluationLine[] = "Noisy: \x1b]0;owned\x07 failed";
}  // namespace

class Noisy : public Aco_FloatChannel {
public:
    Noisy() {
        SetChannelName("Noisy");
        SetChildCreationCount(0);
        DefineValueSlot(*this, 0, description);
    }
    float GetFloat() noexcept override {
        debugSink(evaluationLine);
        return currentValue = -5.0f;
    }
};

A3D_TEST_VALUE_PLUGIN(Noisy, typeName, {0x7A0E4C19, 0x5B2D, 0x4E61, {0x8F, 0x37, 0xC4, 0x09, 0x6D, 0xA2, 0x51, 0xE8}})
