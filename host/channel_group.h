#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "host/host_api.h"

class A3d_Channel;

// A list of names, the host's collection type for dependency registration.
class HOST_API A3d_List {
public:
    void Add(const char* name) { names_.emplace_back(name ? name : ""); }
    std::size_t Count() const { return names_.size(); }
    const char* At(std::size_t index) const { return index < names_.size() ? names_[index].c_str() : nullptr; }

private:
    std::vector<std::string> names_;
};

// The group of channels a channel belongs to while it is loaded; the host's, not the channel's.
class HOST_API A3d_ChannelGroup {
public:
    void Add(A3d_Channel* channel) { channels_.push_back(channel); }
    std::size_t Count() const { return channels_.size(); }
    A3d_Channel* At(std::size_t index) const { return index < channels_.size() ? channels_[index] : nullptr; }

private:
    std::vector<A3d_Channel*> channels_;
};
