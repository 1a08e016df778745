#pragma once
#include <pcap/pcap.h>

// libpcap, loaded when a recording is first read or written rather than when channelhost
// starts: it brings D-Bus, systemd and gcrypt with it, which every call of `send` or `monitor`
// would otherwise load. The names are libpcap's own; Pcap() loads the library on first use and
// throws ToolError (exit 1) when it is missing.
namespace channelhost::tools {

struct PcapLibrary {
    pcap_t* (*open_dead_with_tstamp_precision)(int, int, u_int);
    pcap_t* (*open_offline_with_tstamp_precision)(const char*, u_int, char*);
    pcap_dumper_t* (*dump_open)(pcap_t*, const char*);
    void (*dump)(u_char*, const struct pcap_pkthdr*, const u_char*);
    int (*dump_flush)(pcap_dumper_t*);
    FILE* (*dump_file)(pcap_dumper_t*);
    void (*dump_close)(pcap_dumper_t*);
    char* (*geterr)(pcap_t*);
    int (*datalink)(pcap_t*);
    int (*next_ex)(pcap_t*, struct pcap_pkthdr**, const u_char**);
    void (*close)(pcap_t*);
};

const PcapLibrary& Pcap();

}  // namespace channelhost::tools
