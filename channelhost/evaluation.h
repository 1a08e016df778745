#pragma once
#include <csignal>

#include <a3d/sdk.h>

// How channelhost evaluates a channel, the frame loop and the host types that evaluate their
// children alike.
namespace channelhost {

// Evaluates `channel` the way the host does: a value channel through GetFloat, any other
// through CallChannel. Returns whether it was a value channel; its result goes to `value`.
// Once a stop is requested (SetEvaluationStop) it evaluates nothing more and gives 0, so that
// a frame ends at its next evaluation however deep in nested Drains the stop finds it.
bool EvaluateChannel(A3d_Channel& channel, float& value);

// The flag that requests a stop, read at every evaluation (a signal handler sets it); null for
// none.
void SetEvaluationStop(const volatile std::sig_atomic_t* stop);

// Told of every value channel's result that EvaluateChannel sees, so that a failure (a negative
// status) can be reported; null for none. It runs inside an evaluation: it must not block,
// allocate per call or throw.
using EvaluationObserver = void (*)(void* context, A3d_Channel& channel, float value);
void SetEvaluationObserver(EvaluationObserver observer, void* context);

}  // namespace channelhost
