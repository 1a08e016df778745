// A plug-in library's file, read as the host reads it before it loads one: ELF and PE headers,
// section tables, symbol and version tables, the SDK stamp. Nothing read may fall outside.
#include <cstddef>
#include <cstdint>

#include "host/plugin_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host::PluginFileFacts facts;
    host::ReadPluginBytes(data, size, facts);
    // What it found is made of the bytes given: no more names than bytes.
    if (facts.undefinedNames.size() + facts.neededVersions.size() > size) __builtin_trap();
    return 0;
}
