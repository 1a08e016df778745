/*
 * Opens libpcap with dlopen on the first call of Pcap() and fills a table of function pointers
 * that later calls share. A missing library or function ends in a ToolError, so a caller that gets
 * the table can use every entry.
 */
#include "channelhost/tools/pcap_library.h"

#include <dlfcn.h>

#include <string>

#include "channelhost/tools/net_address.h"

namespace channelhost::tools {

namespace {

// The pointer's type comes from the table's member; dlsym checks only the name, so a wrong
// signature there would go unnoticed.
template <typename Function>
void Find(void* library, const char* name, Function& out) {
    void* found = ::dlsym(library, name);
    if (!found) throw ToolError(std::string("libpcap (" CHANNELHOST_PCAP_SONAME ") has no ") + name, 1);
    out = reinterpret_cast<Function>(found);
}

PcapLibrary Load() {
    // The library the build was made against, by its own name (libpcap.so.0.8).
    void* library = ::dlopen(CHANNELHOST_PCAP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Read once into a variable, because dlerror clears its message when read and may return
        // null.
        const char* why = ::dlerror();
        throw ToolError(std::string("cannot load libpcap, which reads and writes recordings: ") + (why ? why : "not found"), 1);
    }
    PcapLibrary p{};
    Find(library, "pcap_open_dead_with_tstamp_precision", p.open_dead_with_tstamp_precision);
    Find(library, "pcap_open_offline_with_tstamp_precision", p.open_offline_with_tstamp_precision);
    Find(library, "pcap_dump_open", p.dump_open);
    Find(library, "pcap_dump", p.dump);
    Find(library, "pcap_dump_flush", p.dump_flush);
    Find(library, "pcap_dump_file", p.dump_file);
    Find(library, "pcap_dump_close", p.dump_close);
    Find(library, "pcap_geterr", p.geterr);
    Find(library, "pcap_datalink", p.datalink);
    Find(library, "pcap_next_ex", p.next_ex);
    Find(library, "pcap_close", p.close);
    // Loaded for the rest of the process: the handles it gives out live until exit.
    return p;
}

}  // namespace

const PcapLibrary& Pcap() {
    // Initialised once, even with several threads calling; if Load throws, the next call tries
    // again.
    static const PcapLibrary library = Load();
    return library;
}

}  // namespace channelhost::tools
