/*
 * Two append-only vectors sit behind the interfaces plug-ins fill: names are copied in, channels
 * are kept as bare pointers the group never frees, and an index past the end gives null.
 */
#include "host/lists.h"

namespace host {

void DependencyList::Add(const char* name) { names_.emplace_back(name ? name : ""); }
std::size_t DependencyList::Count() const { return names_.size(); }
const char* DependencyList::At(std::size_t index) const { return index < names_.size() ? names_[index].c_str() : nullptr; }

void ChannelGroup::Add(A3d_Channel* channel) { channels_.push_back(channel); }
std::size_t ChannelGroup::Count() const { return channels_.size(); }
A3d_Channel* ChannelGroup::At(std::size_t index) const { return index < channels_.size() ? channels_[index] : nullptr; }

}  // namespace host
