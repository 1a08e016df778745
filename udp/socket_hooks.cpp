#include "socket_hooks.h"

// The hooks of the shipped layer: no call is refused and nothing is kept, so each call costs
// one empty call more than the platform's own.
namespace udp::hooks {

bool Intercept(Call, int&) { return false; }
void Note(Event, SOCKET, DWORD) {}

}  // namespace udp::hooks
