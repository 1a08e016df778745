#include "channelhost/evaluation.h"

namespace channelhost {

namespace {
EvaluationObserver evaluationObserver = nullptr;
void* evaluationObserverContext = nullptr;
}  // namespace

void SetEvaluationObserver(EvaluationObserver observer, void* context) {
    evaluationObserver = observer;
    evaluationObserverContext = context;
}

bool EvaluateChannel(A3d_Channel& channel, float& value) {
    if (Aco_FloatChannel* v = A3d_As<Aco_FloatChannel>(&channel)) {
        value = v->GetFloat();
        if (evaluationObserver) evaluationObserver(evaluationObserverContext, channel, value);
        return true;
    }
    channel.CallChannel();
    return false;
}

}  // namespace channelhost
