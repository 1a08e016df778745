// The scratch addition's operation, in the next minor version's HighPoly.
#include <a3d/sdk.h>

#include "host/highpoly/channel_state.h"

int32_t A3d_Channel::GetSlotCountNext() const noexcept {
    return A3d_HostSide::HasState(*this) ? static_cast<int32_t>(A3d_HostSide::State(*this).slots.size()) : 0;
}
