#pragma once
#include <string>

// Addresses that a UDP channel would take and not work with, told before a run: the channels
// read an IP text as dotted IPv4 numbers only ("localhost" fails at run time) and a port Value
// as a 16-bit number (70000 becomes 4464).
namespace channelhost {

// Why the channels cannot use `ip` as written, or an empty text when it is dotted IPv4 numbers.
std::string IpWarning(const char* ip);
// Why `port` is not the port it seems, or an empty text when it is a whole number from 0 to 65535.
std::string PortWarning(float port);

}  // namespace channelhost
