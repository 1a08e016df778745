#include "dotdabber.h"

#include <cstring>

#include "frame/child_data.h"
#include "frame/conversions.h"
#include "colour_byte.h"

namespace {
const frame::SlotDefinition slots[] = {
    {"Texture", textureTypeGuid, 0, 1, "Target Texture"},
    {"Value", valueTypeGuid, 1, 1, "row"},
    {"Value", valueTypeGuid, 2, 1, "col"},
    {"Value", valueTypeGuid, 3, 1, "R"},
    {"Value", valueTypeGuid, 4, 1, "G"},
    {"Value", valueTypeGuid, 5, 1, "B"},
    {"Value", valueTypeGuid, 6, 1, "A"},
};
constexpr GUID dotdabberGuid{0x5A36BDD9, 0x07F7, 0x48D7, {0xBD, 0x52, 0x40, 0x02, 0x1B, 0xB9, 0x42, 0x50}};

constexpr int childSlots = Dotdabber::alphaSlot + 1;

// What the channel writes.
constexpr const char* discardsLine = "Dotdabber: discards due to Forced once per frame setting";
constexpr const char* initialPassedLine = "initial passed....";
constexpr const char* widthLine = "intern width  = ";
constexpr const char* heightLine = "intern height = ";
constexpr const char* refusedFormatLine = "Dotdabber: texture refused, not 4 bytes per pixel, format ";
constexpr const char* refusedSizeLine = "Dotdabber: texture refused, level 0 has no pixels";
constexpr const char* saveLine = "Dotdabber: SaveChannel called";
constexpr const char* destructorLine = "Dotdabber: DESTRUCTOR CALLED ";
constexpr const char* textureGoneLine = "... Texture gone ...";
constexpr const char* textureAvailableLine = "... Texture child still available";
constexpr const char* unlockLine = "... Unlock destructor ";
constexpr const char* noUnlockLine = "... no unlock in destructor";

// The platform's formats of 4 bytes per pixel that hold colour: 8-bit and 10-bit channels,
// two 16-bit channels, one 32-bit or two 16-bit floats. Every other format (fewer or more
// bytes, block-compressed, depth, unknown) would take our 4 bytes at the wrong places.
bool HoldsFourBytesPerPixel(std::uint32_t format) {
    switch (format) {
        case 21:   // A8R8G8B8
        case 22:   // X8R8G8B8
        case 31:   // A2B10G10R10
        case 32:   // A8B8G8R8
        case 33:   // X8B8G8R8
        case 34:   // G16R16
        case 35:   // A2R10G10B10
        case 112:  // G16R16F
        case 114:  // R32F
            return true;
        default:
            return false;
    }
}

// A width or height from the level description; one that does not fit our signed fields is
// taken as no pixels at all.
std::int32_t DimensionOf(std::uint32_t size) {
    return size > static_cast<std::uint32_t>(INT32_MAX) ? 0 : static_cast<std::int32_t>(size);
}

// A Value child's value truncated toward zero, 0 for a missing child; a value out of range or
// not a number gives the most negative integer, which the clamp takes to 0.
std::int32_t PositionOf(A3d_Channel* child) {
    const frame::ValueChild value = frame::ValueChild::Of(child);
    return value ? frame::TruncateToInt32(static_cast<double>(value.Evaluate())) : 0;
}

std::int32_t Clamp(std::int32_t position, std::int32_t size) {
    if (position < 0) position = 0;
    if (position > size - 1) position = size - 1;
    return position;
}

// A colour child's value as a byte (ColourByte), or `missing` for a missing child.
std::uint8_t ByteOf(A3d_Channel* child, std::uint8_t missing) {
    const frame::ValueChild value = frame::ValueChild::Of(child);
    return value ? texture::ColourByte(value.Evaluate()) : missing;
}
}  // namespace

const frame::PluginDefinition Dotdabber::definition = frame::MakePluginDefinition("Dotdabber", dotdabberGuid, dotdabberGuid, slots);

FRAME_COPY_OPERATIONS(Dotdabber)

Dotdabber::Dotdabber() {
    debugSink(" ");
    debugSink("Dotdabber pixel writer, version 20110530");
    debugSink("optimal for small maps and for loops");
    SetChannelName("Dotdabber");
    SetChildCreationCount(0);
    frame::DefineSlots(*this, definition);
    initialPending = true;
}

// Unlocks even when no lock is outstanding: evaluation never leaves one, and an unneeded unlock
// does no harm. What it answers is the texture's: Direct3D's own (Wine's, at least) says D3D_OK,
// a stricter texture D3DERR_INVALIDCALL; the line reports whichever came back.
Dotdabber::~Dotdabber() {
    A3d_Channel* child = GetChild(textureSlot);
    debugSink(destructorLine);
    const frame::TextureChild textureChild = frame::TextureChild::Of(child);
    if (!textureChild) {
        debugSink(textureGoneLine);
        return;
    }
    debugSink(textureAvailableLine);
    if (IDirect3DTexture9* texture = textureChild.Texture()) {
        debugSink(unlockLine, static_cast<std::int32_t>(texture->UnlockRect(0)));
    } else {
        debugSink(noUnlockLine);
    }
}

void Dotdabber::Measure(const frame::TextureChild& textureChild, const IDirect3DTexture9* texture) {
    const D3DSURFACE_DESC desc = textureChild.LevelDesc(0);
    internWidth = DimensionOf(desc.Width);
    internHeight = DimensionOf(desc.Height);
    initialPending = false;
    measuredTexture = texture;
    debugSink(initialPassedLine);
    debugSink(widthLine, internWidth);
    debugSink(heightLine, internHeight);
    textureUsable = false;
    if (!HoldsFourBytesPerPixel(desc.Format)) {
        debugSink(refusedFormatLine, static_cast<std::int32_t>(desc.Format));
    } else if (internWidth < 1 || internHeight < 1) {
        debugSink(refusedSizeLine);
    } else {
        textureUsable = true;
    }
}

void Dotdabber::CallChannel() noexcept {
    if (!CheckRenderCount()) {
        debugSink(discardsLine);
        return;
    }
    A3d_Channel* children[childSlots];
    for (int i = 0; i < childSlots; ++i) children[i] = GetChild(i);

    const frame::TextureChild textureChild = frame::TextureChild::Of(children[textureSlot]);
    const IDirect3DTexture9* texture = textureChild ? textureChild.Texture() : nullptr;
    if (!texture) {
        // Whatever texture comes next may sit where the old one did; it is measured anew.
        measuredTexture = nullptr;
        return;
    }
    if (initialPending || texture != measuredTexture) Measure(textureChild, texture);
    if (!textureUsable) return;

    std::int32_t row = Clamp(PositionOf(children[rowSlot]), internHeight);
    std::int32_t col = Clamp(PositionOf(children[columnSlot]), internWidth);

    // The row and column children ran in between; lock only the texture that was measured.
    IDirect3DTexture9* target = textureChild.Texture();
    if (!target || target != measuredTexture) return;
    // Direct3D's rectangle of the one pixel. The empty rectangle {col, row, col, row} locks the
    // same address on XP and in Wine, but later Windows refuse a lock of no pixels, and the
    // pixel would never be written.
    const RECT pixel{col, row, col + 1, row + 1};
    D3DLOCKED_RECT locked{0, nullptr};
    if (target->LockRect(0, &locked, &pixel, 0) != D3D_OK || !locked.pBits) return;

    // Evaluated inside the lock, in the order red, green, blue, alpha.
    std::uint8_t red = ByteOf(children[redSlot], 0);
    std::uint8_t green = ByteOf(children[greenSlot], 0);
    std::uint8_t blue = ByteOf(children[blueSlot], 0);
    std::uint8_t alpha = ByteOf(children[alphaSlot], 255);

    // A colour child that replaced the texture took the locked pixels with the old one: there is
    // nothing left to write into or to unlock.
    if (textureChild.Texture() != target) return;
    const std::uint8_t bytes[4] = {blue, green, red, alpha};
    std::memcpy(locked.pBits, bytes, sizeof bytes);
    target->UnlockRect(0);
    target->AddDirtyRect(nullptr);
}

bool Dotdabber::SaveChannel(A3dFileSaver& saver) noexcept {
    debugSink(saveLine);
    return frame::SaveThroughBase(*this, saver);
}
bool Dotdabber::LoadChannel(A3dFileLoader& loader, A3d_ChannelGroup* group) noexcept {
    return frame::LoadThroughBase(*this, loader, group);
}
void Dotdabber::DoDependencyInit(A3d_List* list) noexcept { frame::RegisterDependencies(*this, list); }
