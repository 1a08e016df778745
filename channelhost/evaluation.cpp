/*
 * Funnels evaluations through one function, which looks at a shared stop flag first and hands each
 * value channel's result to a shared observer afterwards.
 */
#include "channelhost/evaluation.h"

namespace channelhost {

namespace {
EvaluationObserver evaluationObserver = nullptr;
void* evaluationObserverContext = nullptr;
const volatile std::sig_atomic_t* stopFlag = nullptr;
}  // namespace

void SetEvaluationStop(const volatile std::sig_atomic_t* stop) { stopFlag = stop; }

void SetEvaluationObserver(EvaluationObserver observer, void* context) {
    evaluationObserver = observer;
    evaluationObserverContext = context;
}

bool EvaluateChannel(A3d_Channel& channel, float& value) {
    if (stopFlag && *stopFlag) {
        // A stopped value channel still returns true, so the caller's handling of the channel's
        // kind does not change with the stop.
        value = 0.0f;
        return A3d_As<Aco_FloatChannel>(&channel) != nullptr;
    }
    if (Aco_FloatChannel* v = A3d_As<Aco_FloatChannel>(&channel)) {
        value = v->GetFloat();
        if (evaluationObserver) evaluationObserver(evaluationObserverContext, channel, value);
        return true;
    }
    channel.CallChannel();
    return false;
}

}  // namespace channelhost
