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

// Work that waits until the datagram being handled has been handled whole: a Route that acts
// once per datagram, after every message of a bundle was routed. A datagram is handled whole
// when the evaluation that took it is over: each evaluation of a Drain's child (FinishDatagram
// after it), else each entry of the frame's run list.
class DatagramEndWork {
public:
    virtual ~DatagramEndWork();
    // Runs at the end of the datagram during which it was deferred.
    virtual void AtDatagramEnd() noexcept = 0;

private:
    friend void DeferToDatagramEnd(DatagramEndWork& work);
    friend void FinishDatagram();
    DatagramEndWork* nextPending_ = nullptr;
    bool pending_ = false;
};

// Has `work` run once at the end of the current datagram; again in the same datagram, nothing
// more. Allocates nothing.
void DeferToDatagramEnd(DatagramEndWork& work);
// Ends the current datagram: the deferred work runs, in the order it was deferred.
void FinishDatagram();

}  // namespace channelhost
