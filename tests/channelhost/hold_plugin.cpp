// Holdfast: a plug-in whose library, loaded while $HOLDFAST_FIFO names a FIFO, waits in its
// loading until the test has opened the FIFO and written a byte to it. So a test knows the
// program is past its start and still loading its plug-ins when it sends a signal.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <a3d/sdk.h>

#include "tests/support/test_plugin_entry.h"

namespace {

__attribute__((constructor)) void HoldWhileLoading() {
    const char* fifo = std::getenv("HOLDFAST_FIFO");
    if (!fifo) return;
    const int fd = ::open(fifo, O_RDONLY);  // until the test opens the other end
    if (fd < 0) return;
    char byte;
    (void)!::read(fd, &byte, 1);  // until the test writes, or a signal cuts the wait short
    ::close(fd);
}
}  // namespace

class Holdfast : public Aco_FloatChannel {
public:
    Holdfast() { SetChannelName("Holdfast"); }
    float GetFloat() noexcept override { return currentValue = 0.0f; }
};

A3D_TEST_VALUE_PLUGIN(Holdfast, "Holdfast", {0x2F8B6E51, 0x0C4A, 0x4B7D, {0x93, 0x1E, 0x5A, 0x60, 0xD2, 0x7C, 0x18, 0xB4}})
