#include "channelhost/evaluation.h"

namespace channelhost {

namespace {
EvaluationObserver evaluationObserver = nullptr;
void* evaluationObserverContext = nullptr;
const volatile std::sig_atomic_t* stopFlag = nullptr;
// The work deferred to the end of the datagram, first deferred first.
DatagramEndWork* firstPending = nullptr;
DatagramEndWork* lastPending = nullptr;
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

DatagramEndWork::~DatagramEndWork() {
    if (!pending_) return;
    // Taken out of the list, so that a datagram's end never runs work that no longer exists.
    DatagramEndWork* before = nullptr;
    for (DatagramEndWork* w = firstPending; w; before = w, w = w->nextPending_) {
        if (w != this) continue;
        (before ? before->nextPending_ : firstPending) = nextPending_;
        if (lastPending == this) lastPending = before;
        break;
    }
}

void DeferToDatagramEnd(DatagramEndWork& work) {
    if (work.pending_) return;
    work.pending_ = true;
    work.nextPending_ = nullptr;
    (lastPending ? lastPending->nextPending_ : firstPending) = &work;
    lastPending = &work;
}

void FinishDatagram() {
    // The list is taken first: work that runs may defer work again, for the next datagram.
    DatagramEndWork* work = firstPending;
    firstPending = lastPending = nullptr;
    while (work) {
        DatagramEndWork* next = work->nextPending_;
        work->pending_ = false;
        work->nextPending_ = nullptr;
        work->AtDatagramEnd();
        work = next;
    }
}

}  // namespace channelhost
