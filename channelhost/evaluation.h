#pragma once
#include <a3d/sdk.h>

// How channelhost evaluates a channel, the frame loop and the host types that evaluate their
// children alike.
namespace channelhost {

// Evaluates `channel` the way the host does: a value channel through GetFloat, any other
// through CallChannel. Returns whether it was a value channel; its result goes to `value`.
bool EvaluateChannel(A3d_Channel& channel, float& value);

// Told of every value channel's result that EvaluateChannel sees, so that a failure (a negative
// status) can be reported; null for none. It runs inside an evaluation: it must not block,
// allocate per call or throw.
using EvaluationObserver = void (*)(void* context, A3d_Channel& channel, float value);
void SetEvaluationObserver(EvaluationObserver observer, void* context);

}  // namespace channelhost
