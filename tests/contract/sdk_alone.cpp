// The SDK compiled without the C++ standard library's headers (this file is built with
// -nostdinc++): no class of the contract can hold a member whose layout depends on that library,
// nor name one of its types in a signature.
#include <a3d/sdk.h>

static_assert(sizeof(GUID) == 16, "a GUID is 16 bytes");
static_assert(sizeof(ShowDebugMessage) == 4, "a sink is one 32-bit word");
static_assert(sizeof(D3DSURFACE_DESC) == 32, "a level description is eight 32-bit fields");
static_assert(sizeof(RECT) == 16, "a rectangle is four 32-bit fields");
