#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a plug-in library's file tells before any of its code runs: whether it is a library at
// all, the SDK version it was built against (the stamp its headers put in a section of their own,
// a3d/version.h), and on ELF the names it takes from others and the symbol versions it needs.
// Every read is bounded by the file's size; a file that is cut short or lies about its sizes is
// "not a library".
namespace host {

struct PluginFileFacts {
    enum class Format { notALibrary, elf, pe };
    Format format = Format::notALibrary;
    // The SDK version of the stamp; the newest, should the file carry several. False: no stamp
    // (a plug-in of an SDK before the stamps, or one not built against the headers).
    bool stamped = false;
    std::uint32_t major = 0, minor = 0, patch = 0;
    // ELF: whether it defines GetType and InitDLL (a file without them is no plug-in).
    bool definesEntries = false;
    // ELF: the names it needs from other libraries (undefined, neither weak nor thread-local),
    // and the symbol version nodes it needs.
    std::vector<std::string> undefinedNames;
    std::vector<std::string> neededVersions;
};

// Reads `path`. False only when the file cannot be opened or read; its reason in `error`.
bool ReadPluginFile(const std::string& path, PluginFileFacts& facts, std::string& error);
// The same for a file's `size` bytes at `data`.
void ReadPluginBytes(const unsigned char* data, std::size_t size, PluginFileFacts& facts);

// The stamp's section and mark, as a3d/version.h lays them out.
constexpr const char* sdkStampSection = ".a3dsdk";

}  // namespace host
