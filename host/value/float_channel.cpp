// The Value-channel library's class: Aco_FloatChannel. Its current value is a field of its own;
// the old and default values live in the host's state of the channel, which HighPoly keeps.
#include <a3d/sdk.h>

#include "host/highpoly/channel_state.h"

Aco_FloatChannel::Aco_FloatChannel() = default;
Aco_FloatChannel::Aco_FloatChannel(const Aco_FloatChannel& other) = default;
Aco_FloatChannel& Aco_FloatChannel::operator=(const Aco_FloatChannel& other) = default;
Aco_FloatChannel::~Aco_FloatChannel() = default;

void Aco_FloatChannel::CallChannel() { GetFloat(); }
float Aco_FloatChannel::GetFloat() { return currentValue; }
float Aco_FloatChannel::GetOldFloat() { return A3d_HostSide::State(*this).oldValue; }

void Aco_FloatChannel::SetFloat(float value) {
    A3d_HostSide::State(*this).oldValue = currentValue;
    currentValue = value;
}

float Aco_FloatChannel::GetDefaultFloat() { return A3d_HostSide::State(*this).defaultValue; }
void Aco_FloatChannel::SetDefaultFloat(float value) { A3d_HostSide::State(*this).defaultValue = value; }
bool Aco_FloatChannel::GetDefaultFloatSetting() { return A3d_HostSide::State(*this).defaultSetting; }
void Aco_FloatChannel::SetDefaultFloatSetting(bool on) { A3d_HostSide::State(*this).defaultSetting = on; }
