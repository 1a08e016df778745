#include "socket_hooks.h"

// The hooks of the shipped layer: no call is refused and nothing is kept, so each call costs
// one empty call more than the platform's own.
namespace udp::hooks {

bool Intercept(Call, int&) { return false; }
void Note(Event, SOCKET, DWORD) {}
void NoteAddress(Call, SOCKET, const sockaddr*, int, bool) {}

}  // namespace udp::hooks
