// The Value-channel library's class: Aco_FloatChannel. Its current value is a field of its own;
// the old and default values live in the host's state of the channel, which HighPoly keeps.
#include <a3d/sdk.h>

#include "host/highpoly/channel_state.h"

// A channel can lack the host's state (when memory ran out), so each access in this class asks
// HasState first. The mark is what tells a value channel from others.
Aco_FloatChannel::Aco_FloatChannel() noexcept {
    if (A3d_HostSide::HasState(*this)) A3d_HostSide::State(*this).valueChannel = true;
}
// The default constructor's body does not run for a copy, so the mark is set here as well.
Aco_FloatChannel::Aco_FloatChannel(const Aco_FloatChannel& other) noexcept : A3d_Channel(other), currentValue(other.currentValue) {
    if (A3d_HostSide::HasState(*this)) A3d_HostSide::State(*this).valueChannel = true;
}
Aco_FloatChannel& Aco_FloatChannel::operator=(const Aco_FloatChannel& other) noexcept = default;
Aco_FloatChannel::~Aco_FloatChannel() = default;

#if !A3D_READING_VALUE_CALL_CHANNEL
void Aco_FloatChannel::CallChannel() noexcept { GetFloat(); }
#endif
float Aco_FloatChannel::GetFloat() noexcept { return currentValue; }
A3D_VALUE_ACCESSOR Aco_FloatChannel::GetOldFloat() noexcept {
    return A3d_HostSide::HasState(*this) ? A3d_HostSide::State(*this).oldValue : 0.0f;
}

// The old value must be saved before the current one is overwritten. From 2, SetFloat(5) leaves
// old 2 and current 5; a second SetFloat(5) makes old 5 too. Without state the current value still
// changes, and GetOldFloat answers 0.
void Aco_FloatChannel::SetFloat(float value) noexcept {
    if (A3d_HostSide::HasState(*this)) A3d_HostSide::State(*this).oldValue = currentValue;
    currentValue = value;
}

A3D_VALUE_ACCESSOR Aco_FloatChannel::GetDefaultFloat() noexcept {
    return A3d_HostSide::HasState(*this) ? A3d_HostSide::State(*this).defaultValue : 0.0f;
}
// Leaves currentValue alone; without state the value is dropped.
void Aco_FloatChannel::SetDefaultFloat(A3D_VALUE_ACCESSOR value) noexcept {
    if (A3d_HostSide::HasState(*this)) A3d_HostSide::State(*this).defaultValue = static_cast<float>(value);
}
A3D_DEFAULT_FLOAT_FLAG Aco_FloatChannel::GetDefaultFloatSetting() noexcept {
    return A3d_HostSide::HasState(*this) && A3d_HostSide::State(*this).defaultSetting;
}
// Any nonzero flag is stored as true.
void Aco_FloatChannel::SetDefaultFloatSetting(A3D_DEFAULT_FLOAT_FLAG on) noexcept {
    if (A3d_HostSide::HasState(*this)) A3d_HostSide::State(*this).defaultSetting = on != 0;
}
