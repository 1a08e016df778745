#include "channelhost/failures.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "channelhost/host_types/registry.h"
#include "channelhost/problems.h"
#include "channelhost/text_format.h"
#include "channelhost/udp_types.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"

namespace channelhost {

namespace {

struct WinsockError {
    int code;
    const char* words;
};

// The numbers the socket layer and the platform give the UDP channels.
constexpr WinsockError winsockErrors[] = {
    {10004, "a socket call was interrupted"},
    {10009, "the socket handle is not valid"},
    {10013, "permission denied (a broadcast address, or a port this user may not use)"},
    {10014, "an address lies outside the program's memory"},
    {10022, "an argument is not valid (a socket bound twice, a bad address or size)"},
    {10024, "too many sockets are open"},
    {10035, "no datagram was waiting"},
    {10036, "a Windows Sockets call is already in progress"},
    {10038, "the handle is not a socket"},
    {10040, "a datagram was larger than the receive area and was dropped"},
    {10047, "the address family is not supported"},
    {10048, "is already in use"},
    {10049, "is not an address of this machine"},
    {10050, "the network is down"},
    {10051, "the network cannot be reached"},
    {10054, "the receiver refused an earlier datagram (connection reset)"},
    {10055, "the system has no buffer space left"},
    {10065, "the host cannot be reached"},
    {10067, "too many programs use Windows Sockets at once"},
    {10091, "the network system is not ready"},
    {10092, "this Windows Sockets version is not supported"},
    {10093, "Windows Sockets was not started"},
};

// A datagram over the receive area: a reader drops it and listens on.
constexpr int datagramTooLarge = 10040;
// Windows Sockets error numbers begin here; a channel's own failures are small numbers.
constexpr int firstWinsockError = 10000;

std::string PortOf(A3d_Channel& channel) {
    Aco_FloatChannel* port = A3d_As<Aco_FloatChannel>(channel.GetChildFromLinkPosition(udp::portSlot, 0));
    if (!port) return std::to_string(udp::defaultPort);
    std::string out;
    AppendNumber(out, port->Aco_FloatChannel::GetFloat());
    return out;
}

std::string IpOf(A3d_Channel& channel, const char* fallback) {
    A3d_TextChannel* ip = A3d_As<A3d_TextChannel>(channel.GetChildFromLinkPosition(udp::ipSlot, 0));
    if (!ip || !ip->GetText()) return fallback;
    return Quoted(ip->GetText());
}

// Whether the channel's IP text is one that inet_addr cannot read, so that the channel uses the
// no-address value, which is also the broadcast address.
bool ReadsAsBroadcast(A3d_Channel& channel) {
    A3d_TextChannel* ip = A3d_As<A3d_TextChannel>(channel.GetChildFromLinkPosition(udp::ipSlot, 0));
    const char* text = ip ? ip->GetText() : nullptr;
    return text && *text && ::inet_addr(text) == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0;
}

}  // namespace

std::string FailureReport::Label(A3d_Channel& channel) {
    ChannelType type = channel.GetChannelType();
    return std::string(channel.GetChannelName()) + " (" + std::string(type.typeName, strnlen(type.typeName, sizeof type.typeName)) +
           ")";
}

std::vector<int> WinsockCodes() {
    std::vector<int> codes;
    for (const WinsockError& e : winsockErrors) codes.push_back(e.code);
    return codes;
}

const char* WinsockWords(int code) {
    for (const WinsockError& e : winsockErrors)
        if (e.code == code) return e.words;
    return nullptr;
}

std::string FailureWords(A3d_Channel& channel, int status, const char* lastLine) {
    ChannelType type = channel.GetChannelType();
    std::string typeName(type.typeName, strnlen(type.typeName, sizeof type.typeName));
    const UdpType* udpType = FindUdpType(typeName);
    const char* words = WinsockWords(-status);
    if (udpType && words) {
        std::string port = PortOf(channel);
        // A text the channels cannot read as an address ("localhost") is taken as the no-address
        // value, which is the broadcast address 255.255.255.255: that is what failed.
        const std::string broadcast = ReadsAsBroadcast(channel)
                                          ? ": " + IpOf(channel, "") + " is no IPv4 address in numbers, so it reads as "
                                            "255.255.255.255, the broadcast address (127.0.0.1 is this machine)"
                                          : "";
        if (udpType->sends)
            return "sending to " + IpOf(channel, udp::defaultRemoteIp) + " port " + port + ": " + words + broadcast;
        if (-status == 10048) return "UDP port " + port + " " + words;
        if (-status == 10049) return "the local IP " + IpOf(channel, "(none)") + " " + words + broadcast;
        return "UDP port " + port + ": " + words;
    }
    if (words) return words;
    // The line the channel wrote last, without its type name: "Argsifter: ..." gives "...".
    if (lastLine && *lastLine) {
        std::string text = lastLine;
        std::string own = typeName + ":";
        if (text.compare(0, own.size(), own) == 0) text.erase(0, own.size());
        text.erase(0, text.find_first_not_of(' '));
        while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.pop_back();
        if (!text.empty()) return text;
    }
    return "failed";
}

void FailureReport::Evaluated(A3d_Channel& channel, float value) {
    // A line belongs to the evaluation that ends next: the channel's own, or one of a child it
    // evaluated itself.
    const char* lastLine = lineSinceEvaluation_ ? lastLine_ : nullptr;
    lineSinceEvaluation_ = false;
    if (!(value < 0.0f)) return;
    // A Windows Sockets failure of a reader (its set-up, or a receive that closed the socket)
    // leaves it failed; a dropped datagram does not, nor a message it could not decode.
    const bool stopsListening = value <= -static_cast<float>(firstWinsockError) && value != -static_cast<float>(datagramTooLarge);
    auto seen = std::find_if(failed_.begin(), failed_.end(), [&](const Failed& f) { return f.channel == &channel; });
    if (seen != failed_.end()) {
        if (seen->reader && !seen->down && stopsListening) {
            seen->down = true;
            readersDown_.push_back(Label(channel));
        }
        return;
    }
    ChannelType type = channel.GetChannelType();
    std::string typeName(type.typeName, strnlen(type.typeName, sizeof type.typeName));
    // Sequence and If answer their children's values: the child is the one that failed.
    if (FindHostType(typeName)) return;
    const UdpType* udpType = FindUdpType(typeName);
    const bool reader = udpType && !udpType->sends;
    failed_.push_back({&channel, reader, reader && stopsListening});
    if (reader && stopsListening) readersDown_.push_back(Label(channel));
    int status = std::isfinite(value) && value > -2.1e9f ? static_cast<int>(value) : -1;
    std::string line = "channelhost: " + Label(channel) + ": " + FailureWords(channel, status, lastLine) + " (";
    AppendNumber(line, value);
    line += ")";
    // The channel's name and type and its own words: printed escaped, as every plug-in's text is.
    line = Printable(line) + "\n";
    std::fputs(line.c_str(), out_);
}

bool FailureReport::Down(const A3d_Channel& reader) const {
    for (const Failed& f : failed_)
        if (f.channel == &reader) return f.down;
    return false;
}

void FailureReport::SinkLine(const host::DebugLine& line) {
    std::size_t length = strnlen(line.text, sizeof lastLine_ - 1);
    std::memcpy(lastLine_, line.text, length);
    lastLine_[length] = '\0';
    lineSinceEvaluation_ = true;
}

}  // namespace channelhost
