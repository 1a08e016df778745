#include "host/channel_ops.h"

#include <cstdio>
#include <cstdlib>

#include "host/sinks.h"

// The one reference that names the private entry's version, so that it binds where a plug-in's
// plain reference cannot (host/private_interface.h).
#if defined(_WIN32)
extern "C" __declspec(dllimport) const host::PrivateInterface* A3dHostPrivateInterface();
#  define HOST_PRIVATE_ENTRY A3dHostPrivateInterface
#else
// The local name exists only for the directive below, which ties it to the exported symbol and its
// version node; no function of this name has to be defined.
extern "C" const host::PrivateInterface* host_private_interface_reference();
__asm__(".symver host_private_interface_reference, A3dHostPrivateInterface@HIGHPOLY_PRIVATE");
#  define HOST_PRIVATE_ENTRY host_private_interface_reference
#endif

namespace host {
namespace {
std::uint32_t lastTimeStamp = 0;

const PrivateInterface* Checked() {
    const PrivateInterface* found = HOST_PRIVATE_ENTRY();
    if (!found || found->size != sizeof(PrivateInterface)) {
        // A host library of another build: calling into its table would call the wrong entries.
        std::fputs("the host library's private interface does not match this program\n", stderr);
        std::abort();
    }
    return found;
}
}  // namespace

const PrivateInterface& Private() {
    // A local static is initialized once even when several threads arrive together, so the check
    // is not repeated per call.
    static const PrivateInterface* const table = Checked();
    return *table;
}

namespace {
// Taken as the program starts, before it can load a plug-in: the library hands the table out once.
[[maybe_unused]] const PrivateInterface& takenAtStart = Private();
}  // namespace

bool IsValueChannel(const A3d_Channel& channel) { return Private().isValueChannel(channel); }

LinkResult LinkChild(A3d_Channel& parent, std::int32_t slot, A3d_Channel* child) {
    return Private().linkChild(parent, slot, child);
}
void ClearSlot(A3d_Channel& parent, std::int32_t slot) { Private().clearSlot(parent, slot); }
std::int32_t GetSlotCount(const A3d_Channel& channel) { return Private().slotCount(channel); }
const ChildCreation* GetSlotDefinition(const A3d_Channel& channel, std::int32_t slot) {
    return Private().slotDefinition(channel, slot);
}
bool IsRepeatingSlot(const A3d_Channel& channel, std::int32_t slot) {
    // An undefined slot gives null here and so counts as not repeating.
    const ChildCreation* d = GetSlotDefinition(channel, slot);
    return d && d->childIndex == -1;
}
std::int32_t GetLinkCount(const A3d_Channel& channel, std::int32_t slot) { return Private().linkCount(channel, slot); }
void SetOncePerFrame(A3d_Channel& channel, bool on) { Private().setOncePerFrame(channel, on); }
std::int32_t MetaDataCount(const A3d_Channel& channel) { return Private().metaDataCount(channel); }
const char* MetaDataAt(const A3d_Channel& channel, std::int32_t index) { return Private().metaDataAt(channel, index); }
void AdvanceRenderCount() { Private().advanceRenderCount(); }
std::uint64_t CurrentRenderCount() { return Private().currentRenderCount(); }

void SetDebugMessageHandler(DebugMessageHandler handler, void* context, DebugMessageHandler* previous,
                            void** previousContext) {
    Private().setDebugMessageHandler(handler, context, previous, previousContext);
}

std::uint32_t NextTimeStamp() {
    // Unsigned overflow wraps: after 4294967295 the first increment gives 0 and the second gives
    // 1.
    if (++lastTimeStamp == 0) ++lastTimeStamp;  // 0 stays free to mean "never stamped"
    return lastTimeStamp;
}

}  // namespace host
