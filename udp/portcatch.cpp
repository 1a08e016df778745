/*
 * Receives UDP datagrams through the endpoint and hands their bytes to the output child that the
 * decode mode selects. GetFloat leaves the evaluation to the endpoint and passes it DecodeDatagram
 * as a callback. The callback reads the bytes from the endpoint's receive area, mostly by way of
 * the scratch in fields, and ends by setting the endpoint's status. The bytes are taken as they
 * arrive, with no change of byte order.
 */
#include "portcatch.h"

#include <cstring>

#include "frame/bounded_copy.h"
#include "frame/conversions.h"

namespace {
// The number after each type GUID is the slot index that GetChild is called with, so it must agree
// with constants such as bufferSlot (7). The last number is 1 for the IN slots and 0 for the OUT
// slots.
const frame::SlotDefinition slots[] = {
    {"Text", textTypeGuid, 0, 1, "IN local IP address"},
    {"Value", valueTypeGuid, 1, 1, "IN local port"},
    {"Value", valueTypeGuid, 2, 1, "IN interpretation decodeMode (value)"},
    {"Text", textTypeGuid, 3, 0, "OUT data (text)"},
    {"Value", valueTypeGuid, 4, 0, "OUT data (value)"},
    {"Value Vector", vectorTypeGuid, 5, 0, "OUT data (vector)"},
    {"Matrix", matrixTypeGuid, 6, 0, "OUT data (matrix)"},
    {"Buffer", bufferTypeGuid, 7, 0, "OUT bufffer"},
    {"Text", textTypeGuid, 8, 0, "OUT sender IP address (text)"},
    {"Value", valueTypeGuid, 9, 0, "OUT sender port (value)"},
};

// The lines Portcatch writes.
constexpr const char* oscNotSupportedLine = "Portcatch: OSC not supported, see dedicated Harkport channel ";
constexpr const char* modeOutOfRangeLine = "Portcatch: mode out of range";

// Portcatch's endpoint: "socket failed" once until a receive completes again, every failure
// exit of the set-up stores its status as the channel's value, and the verbose switch adds lines.
const udp::ReaderPolicy readerPolicy = [] {
    udp::ReaderPolicy p;
    p.startupFailedLine = "Portcatch: WSAstartup failed: ";
    p.bindFailedLine = "Portcatch: bind failed: ";
    p.nonBlockingFailedLine = "Portcatch: ioctrlsocket failed: ";
    p.recvfromFailedLine = "Portcatch: recvfrom failed: ";
    p.socketFailedLine = "Portcatch: socket failed ";
    p.setupOkLine = "Portcatch: socketsetup OK.";
    p.portLine = "Portcatch: Port = ";
    p.socketFailedOnce = true;
    p.storesFailureStatus = true;
    // The address of the class-wide switch is stored, not its value, so a later change of the
    // switch shows through this const policy.
    p.verbose = &Portcatch::verbose;
    p.newIpLine = "---- new IP to handle ---";
    p.newPortLine = "Portcatch: ---- new port to handle ---";
    p.startupLowLine = "Portcatch: WSAstartup LO: ";
    p.startupHighLine = "Portcatch: WSAstartup HI: ";
    return p;
}();

// Child 2 selects these by number, so their order must stay. Modes 0 to 3 match Portfling's encode
// modes, but its buffer mode is 4, which is oscMode here; raw bytes need 6.
enum DecodeMode : std::int16_t { textMode, valueMode, vectorMode, matrixMode, oscMode, hexMode, bufferMode };
}  // namespace

const frame::PluginDefinition Portcatch::definition = frame::MakePluginDefinition(
    "Portcatch", GUID{0x540F1B17, 0xC43A, 0x49A5, {0x9E, 0x0B, 0xA3, 0x40, 0xD7, 0x56, 0x26, 0x4B}}, valueTypeGuid, slots);

FRAME_COPY_OPERATIONS(Portcatch)

Portcatch::Portcatch() : endpoint(readerPolicy) {
    frame::ConstructValueChannel(*this, definition, __DATE__, verbose, {&instanceCount, &instanceNumber});
}

Portcatch::~Portcatch() {
    debugSink("Portcatch: destructor call ...");
    endpoint.Release();
}

bool Portcatch::SaveChannel(A3dFileSaver& saver) noexcept { return frame::SaveThroughBase(*this, saver); }
bool Portcatch::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept {
    return frame::LoadThroughBase(*this, loader, group);
}
void Portcatch::DoDependencyInit(A3d_List* list) noexcept { frame::RegisterDependencies(*this, list); }

float Portcatch::GetFloat() noexcept {
    return endpoint.Evaluate(*this, currentValue, fields, [this](std::int32_t n) { DecodeDatagram(n); });
}

// Shared by text and hex mode. The bytes 'a', 'b', 0, 'c' give the text "ab", while the status
// still counts 4.
void Portcatch::DecodeText(std::int32_t n) {
    // The area is zero past the datagram, so the text ends at its first zero byte or at n.
    frame::BoundedCopyFrom(fields.textData, endpoint.ReceiveArea(), static_cast<std::size_t>(n));
    if (const frame::TextChild textChild = frame::TextChild::Of(GetChild(udp::textSlot))) textChild.Set(fields.textData);
}

void Portcatch::DecodeDatagram(std::int32_t n) {
    const std::uint8_t* area = endpoint.ReceiveArea();
    // Without a child in the mode slot the datagram is read as text, not by the mode of the
    // previous one.
    decodeMode = 0;
    if (const frame::ValueChild modeChild = frame::ValueChild::Of(GetChild(udp::decodeModeSlot)))
        decodeMode = frame::LowSigned16(modeChild.Evaluate());

    // Only a length mismatch in value, vector or matrix mode turns this into 0.
    std::int32_t status = n;
    switch (decodeMode) {
    case textMode:
        DecodeText(n);
        break;
    case valueMode:
        // The length must match exactly. On a mismatch the scratch and the child keep their
        // earlier contents.
        if (n != fields.valueSize) {
            status = 0;
            break;
        }
        std::memcpy(&fields.valueData, area, sizeof fields.valueData);
        if (const frame::ValueChild valueChild = frame::ValueChild::Of(GetChild(udp::valueSlot))) valueChild.Set(fields.valueData);
        break;
    case vectorMode:
        if (n != fields.vectorSize) {
            status = 0;
            break;
        }
        std::memcpy(fields.vectorData, area, sizeof fields.vectorData);
        if (const frame::VectorChild vectorChild = frame::VectorChild::Of(GetChild(udp::vectorSlot)))
            vectorChild.Set(frame::Vector3{fields.vectorData[0], fields.vectorData[1], fields.vectorData[2]});
        break;
    case matrixMode:
        if (n != fields.matrixSize) {
            status = 0;
            break;
        }
        std::memcpy(fields.matrixData, area, sizeof fields.matrixData);
        if (const frame::MatrixChild matrixChild = frame::MatrixChild::Of(GetChild(udp::matrixSlot))) {
            frame::Matrix16 matrix;
            // Fills the whole of matrix.m, so matrixData must be at least as large.
            std::memcpy(matrix.m, fields.matrixData, sizeof matrix.m);
            matrixChild.Set(matrix);
        }
        break;
    case oscMode:
        debugSink(oscNotSupportedLine, static_cast<std::int32_t>(oscMode));
        break;
    case hexMode:
        // The hex digits go to the debug sink only; the text child gets the bytes themselves as
        // text.
        debugSink(hexdump(area, n));
        DecodeText(n);
        break;
    case bufferMode:
        // Takes any length, and zero bytes do not end the data as they do in text mode.
        if (const frame::BufferChild bufferChild = frame::BufferChild::Of(GetChild(bufferSlot))) bufferChild.Set(area, n);
        break;
    // Negative modes and those above 6 land here; no child is written, yet the status is still n.
    default:
        debugSink(modeOutOfRangeLine, static_cast<std::int32_t>(decodeMode));
        break;
    }
    // A status of n does not prove that an output was written: a missing child and the OSC mode
    // report it too.
    endpoint.SetStatus(status);
}
