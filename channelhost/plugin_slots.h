#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

// What channelhost knows of the plug-ins' slots beyond their slot tables: the names of their
// modes, where a decoder writes what it decodes, and the slot whose children's names decide an
// argument's type. Slot numbers as the plug-ins define them (the reference's tables); numbers
// only, so that channelhost links no plug-in.
namespace channelhost {

// A slot that takes a mode, and the mode each number stands for.
struct ModeSlot {
    const char* type;
    std::int32_t slot;
    const char* const* names;  // names[n]: the name of mode n
    std::size_t count;
};

inline constexpr const char* portcatchModes[] = {"text", "value", "vector", "matrix", "OSC", "hex", "buffer"};
inline constexpr const char* portflingModes[] = {"text", "value", "vector", "matrix", "buffer"};
inline constexpr const char* harkportModes[] = {"OSC", "hex"};

inline constexpr ModeSlot modeSlots[] = {
    {"Portcatch", 2, portcatchModes, std::size(portcatchModes)},
    {"Portfling", 2, portflingModes, std::size(portflingModes)},
    {"Harkport", 2, harkportModes, std::size(harkportModes)},
};

// The mode slot `slot` of the plug-in type `type`, or null.
inline const ModeSlot* FindModeSlot(std::string_view type, std::int32_t slot) {
    for (const ModeSlot& m : modeSlots)
        if (type == m.type && slot == m.slot) return &m;
    return nullptr;
}

// Where a decoder writes the address, the numbers and the strings of the message it decoded,
// and the Buffer it reads (-1: none).
struct DecoderSlots {
    const char* type;
    std::int32_t address;
    std::int32_t numbers;
    std::int32_t strings;
    std::int32_t message;
};

inline constexpr DecoderSlots decoderSlots[] = {
    {"Argsifter", 1, 3, 2, 0},
    {"Harkport", 7, 4, 3, -1},
};

inline const DecoderSlots* FindDecoderSlots(std::string_view type) {
    for (const DecoderSlots& d : decoderSlots)
        if (type == d.type) return &d;
    return nullptr;
}

// Bundlesieve hands a decoder the messages of one datagram in turn: at most this many (an
// element's 4 size bytes and the 6 bytes of the shortest message a decoder reads, in the 1502
// bytes behind the bundle's header), whose addresses have at most this many characters
// together. A decoder writes an address of at most 127 characters (Argsifter and Harkport
// refuse a longer one).
inline constexpr const char* bundleWalkerType = "Bundlesieve";
inline constexpr std::size_t maxBundleMessages = 150;
inline constexpr std::size_t maxBundleAddressCharacters = 1502;
inline constexpr std::size_t maxAddressCharacters = 127;

// Packetsmith's argument slot: a Value there is sent as an int32 when its channel's name begins
// with 'i' or 'I', else as a float32.
inline constexpr const char* namedArgumentType = "Packetsmith";
inline constexpr std::int32_t namedArgumentSlot = 2;

}  // namespace channelhost
