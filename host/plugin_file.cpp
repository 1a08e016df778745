/*
 * Learns what a plug-in library is from its bytes alone, without loading it: its format, its
 * newest SDK stamp and, for ELF, whether it defines the entry points, which names it expects from
 * others and which symbol versions it needs. ReadPluginFile brings the file into memory and passes
 * it to ReadPluginBytes, which picks the ELF or PE reader by the first bytes. Both readers go
 * through Bytes, since offsets and counts in a file may be wrong, and hand stamp sections to
 * ReadStamps. A header that does not hold together leaves the facts at their defaults and raises
 * no error.
 */
#include "host/plugin_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <a3d/version.h>

namespace host {
namespace {

// The whole file's bytes, read once; plug-in libraries are small, and a file larger than this
// is no plug-in of ours.
constexpr long maximumSize = 512L * 1024 * 1024;

// The file's bytes, every read bounded by their count.
class Bytes {
public:
    Bytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    // Subtracts instead of adding, as at + count could wrap around. With 100 bytes, 20 at offset
    // 90 fail because 20 is more than the 10 left.
    bool Has(std::uint64_t at, std::uint64_t count) const { return at <= size_ && count <= size_ - at; }
    std::uint64_t Read(std::uint64_t at, unsigned width) const {  // little-endian, 0 outside the file
        if (!Has(at, width)) return 0;
        std::uint64_t value = 0;
        // The first byte is the lowest: 0x34 0x12 read with width 2 gives 0x1234.
        for (unsigned i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(data_[at + i]) << (8 * i);
        return value;
    }
    // The NUL-terminated text at `at` within [begin, end), or empty when it does not end there.
    std::string Text(std::uint64_t at, std::uint64_t end) const {
        if (end > size_) end = size_;
        std::string text;
        for (std::uint64_t i = at; i < end; ++i) {
            if (data_[i] == 0) return text;
            text.push_back(static_cast<char>(data_[i]));
        }
        // Running into the end gives nothing, not the part read so far, so a cut-off name cannot
        // pass for a shorter one.
        return {};
    }
    // Does no check of its own: the caller must have asked Has for the range first.
    const unsigned char* At(std::uint64_t at) const { return data_ + at; }

private:
    const unsigned char* data_;
    std::size_t size_;
};

// Every stamp in [at, at + size): the newest of them.
void ReadStamps(const Bytes& file, std::uint64_t at, std::uint64_t size, PluginFileFacts& facts) {
    if (!file.Has(at, size)) return;
    const A3d_SdkStamp mark = A3D_SDK_STAMP_VALUE;
    // Looks at every fourth byte from the section's start, so a stamp is found only at a multiple
    // of four from there.
    for (std::uint64_t offset = 0; offset + sizeof(A3d_SdkStamp) <= size; offset += 4) {
        if (std::memcmp(file.At(at + offset), mark.mark, sizeof mark.mark) != 0) continue;
        const std::uint32_t major = static_cast<std::uint32_t>(file.Read(at + offset + 8, 4));
        const std::uint32_t minor = static_cast<std::uint32_t>(file.Read(at + offset + 12, 4));
        const std::uint32_t patch = static_cast<std::uint32_t>(file.Read(at + offset + 16, 4));
        // The first stamp is taken as it is, later ones only when newer: 1.4.2 followed by 1.5.0
        // leaves 1.5.0. The facts carry over between calls, so this holds across several stamp
        // sections too.
        if (!facts.stamped || major > facts.major || (major == facts.major && minor > facts.minor) ||
            (major == facts.major && minor == facts.minor && patch > facts.patch)) {
            facts.major = major, facts.minor = minor, facts.patch = patch;
        }
        facts.stamped = true;
        // With the loop's own step of 4 this lands just behind the stamp.
        offset += sizeof(A3d_SdkStamp) - 4;
    }
}

// One entry of the ELF section table, with the same fields for 32-bit and 64-bit files. `link` is
// the index of another section, here the string table that the section's names point into;
// `nameAt` is an offset into the table of section names, and `name` is filled in once that table
// is known.
struct Section {
    std::uint32_t type = 0;
    std::uint64_t offset = 0, size = 0, entrySize = 0;
    std::uint32_t link = 0;
    std::uint64_t nameAt = 0;
    std::string name;
};

void ReadElf(const Bytes& file, PluginFileFacts& facts) {
    const bool wide = file.Read(4, 1) == 2;          // ELFCLASS64
    if (file.Read(5, 1) != 1) return;                 // little-endian only: x86
    const std::uint64_t sectionTable = wide ? file.Read(0x28, 8) : file.Read(0x20, 4);
    const std::uint64_t entry = wide ? file.Read(0x3A, 2) : file.Read(0x2E, 2);
    const std::uint64_t count = wide ? file.Read(0x3C, 2) : file.Read(0x30, 2);
    const std::uint64_t names = wide ? file.Read(0x3E, 2) : file.Read(0x32, 2);
    // An entry must be at least as long as the fields read from it. Both factors are 16-bit
    // values, so their product cannot overflow, and names >= count also turns away a file without
    // sections.
    if (entry < (wide ? 64u : 40u) || !file.Has(sectionTable, entry * count) || names >= count) return;
    std::vector<Section> sections(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = sectionTable + i * entry;
        Section& s = sections[i];
        s.type = static_cast<std::uint32_t>(file.Read(at + 4, 4));
        s.offset = wide ? file.Read(at + 0x18, 8) : file.Read(at + 0x10, 4);
        s.size = wide ? file.Read(at + 0x20, 8) : file.Read(at + 0x14, 4);
        s.link = static_cast<std::uint32_t>(file.Read(at + (wide ? 0x28 : 0x18), 4));
        s.entrySize = wide ? file.Read(at + 0x38, 8) : file.Read(at + 0x24, 4);
        s.nameAt = file.Read(at, 4);
    }
    const Section nameTable = sections[names];
    if (!file.Has(nameTable.offset, nameTable.size)) return;
    for (Section& s : sections)
        if (s.nameAt < nameTable.size) s.name = file.Text(nameTable.offset + s.nameAt, nameTable.offset + nameTable.size);
    facts.format = PluginFileFacts::Format::elf;
    constexpr std::uint32_t dynamicSymbols = 11, versionsNeeded = 0x6ffffffe;
    for (const Section& s : sections) {
        // Comes before the checks of `link`, because a stamp section needs no string table.
        if (s.name == sdkStampSection) ReadStamps(file, s.offset, s.size, facts);
        if (s.link >= sections.size()) continue;
        const Section& strings = sections[s.link];
        if (!file.Has(strings.offset, strings.size)) continue;
        const std::uint64_t stringsEnd = strings.offset + strings.size;
        if (s.type == dynamicSymbols) {
            const std::uint64_t size = wide ? 24 : 16;
            if (s.entrySize != size || !file.Has(s.offset, s.size)) continue;
            bool getType = false, initDll = false;
            // Starts at the second entry, as the first of an ELF symbol table is reserved and
            // empty.
            for (std::uint64_t at = s.offset + size; at + size <= s.offset + s.size; at += size) {
                const std::uint64_t nameAt = file.Read(at, 4);
                const unsigned info = static_cast<unsigned>(file.Read(at + (wide ? 4 : 12), 1));
                const std::uint64_t index = file.Read(at + (wide ? 6 : 14), 2);
                const std::string name = nameAt < strings.size ? file.Text(strings.offset + nameAt, stringsEnd) : "";
                if (name.empty()) continue;
                // The byte holds two values: 0x12 is binding 1 and kind 2, a global function.
                const unsigned binding = info >> 4;  // 1 global, 2 weak
                const unsigned kind = info & 0xF;    // 6: thread-local, whose address is per thread
                // Section index 0 marks a name the library uses but does not define. Weak ones are
                // left out, since a library may load with those unresolved.
                if (index == 0) {
                    if (binding == 1 && kind != 6) facts.undefinedNames.push_back(name);
                } else if (binding == 1 || binding == 2) {
                    getType = getType || name == "GetType";
                    initDll = initDll || name == "InitDLL";
                }
            }
            facts.definesEntries = getType && initDll;
        } else if (s.type == versionsNeeded && file.Has(s.offset, s.size)) {
            // Verneed entries, each with its Vernaux list; bounded by the section and its count.
            std::uint64_t at = s.offset;
            for (std::uint64_t n = 0; n < 4096 && file.Has(at, 16) && at + 16 <= s.offset + s.size; ++n) {
                // The links are byte distances from the entry that holds them, not from the
                // section's start, and 0 ends a list. An entry at 0x400 whose next is 0x30 leads
                // to 0x430.
                std::uint64_t aux = at + file.Read(at + 8, 4);
                const std::uint64_t auxCount = file.Read(at + 2, 2);
                for (std::uint64_t k = 0; k < auxCount && file.Has(aux, 16); ++k) {
                    const std::uint64_t nameAt = file.Read(aux + 8, 4);
                    if (nameAt < strings.size) facts.neededVersions.push_back(file.Text(strings.offset + nameAt, stringsEnd));
                    const std::uint64_t next = file.Read(aux + 12, 4);
                    if (next == 0) break;
                    aux += next;
                }
                const std::uint64_t next = file.Read(at + 12, 4);
                if (next == 0) break;
                at += next;
            }
        }
    }
}

void ReadPe(const Bytes& file, PluginFileFacts& facts) {
    const std::uint64_t header = file.Read(0x3C, 4);
    if (!file.Has(header, 24) || file.Read(header, 4) != 0x00004550) return;  // "PE\0\0"
    const std::uint64_t count = file.Read(header + 6, 2);
    const std::uint64_t optional = file.Read(header + 20, 2);
    // The section table follows the 4-byte signature, the 20-byte file header and the optional
    // header: with the header at 0x80 and 0xF0 optional bytes it starts at 0x188.
    const std::uint64_t table = header + 24 + optional;
    if (!file.Has(table, count * 40)) return;
    facts.format = PluginFileFacts::Format::pe;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = table + i * 40;
        // The ninth byte stays zero, because a section name that fills all eight bytes has no
        // terminator in the file.
        char name[9] = {};
        std::memcpy(name, file.At(at), 8);
        if (std::strcmp(name, sdkStampSection) != 0) continue;
        const std::uint64_t virtualSize = file.Read(at + 8, 4), rawSize = file.Read(at + 16, 4);
        // The raw size is padded to the file's alignment, so the smaller virtual size bounds the
        // search when it is given: 0x14 of 0x200 raw bytes searches 0x14.
        ReadStamps(file, file.Read(at + 20, 4), virtualSize && virtualSize < rawSize ? virtualSize : rawSize, facts);
    }
}

}  // namespace

bool ReadPluginFile(const std::string& path, PluginFileFacts& facts, std::string& error) {
    facts = PluginFileFacts();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    std::vector<unsigned char> data;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    // A file above the limit is not read and is no error either: the data stays empty, so it comes
    // out as a file of no known format.
    if (ok && size <= maximumSize) {
        data.resize(static_cast<std::size_t>(size));
        ok = std::fread(data.data(), 1, data.size(), f) == data.size();
    }
    // A short read need not set errno, hence EIO in its place. The text is taken before fclose,
    // which may change errno.
    if (!ok) error = std::strerror(errno ? errno : EIO);
    std::fclose(f);
    if (!ok) return false;
    ReadPluginBytes(data.data(), data.size(), facts);
    return true;
}

void ReadPluginBytes(const unsigned char* data, std::size_t size, PluginFileFacts& facts) {
    facts = PluginFileFacts();
    const Bytes file(data, size);
    // The literal is in two parts because E is a hex digit and would otherwise be read as part of
    // the \x escape.
    if (file.Has(0, 4) && std::memcmp(file.At(0), "\x7f" "ELF", 4) == 0) ReadElf(file, facts);
    else if (file.Has(0, 2) && std::memcmp(file.At(0), "MZ", 2) == 0) ReadPe(file, facts);
}

}  // namespace host
