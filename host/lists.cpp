#include "host/lists.h"

struct A3d_List::Names {
    std::vector<std::string> items;
};

A3d_List::A3d_List() : names_(new Names()) {}
A3d_List::~A3d_List() { delete names_; }
void A3d_List::Add(const char* name) { names_->items.emplace_back(name ? name : ""); }
std::size_t A3d_List::Count() const { return names_->items.size(); }
const char* A3d_List::At(std::size_t index) const {
    return index < names_->items.size() ? names_->items[index].c_str() : nullptr;
}

struct A3d_ChannelGroup::Channels {
    std::vector<A3d_Channel*> items;
};

A3d_ChannelGroup::A3d_ChannelGroup() : channels_(new Channels()) {}
A3d_ChannelGroup::~A3d_ChannelGroup() { delete channels_; }
void A3d_ChannelGroup::Add(A3d_Channel* channel) { channels_->items.push_back(channel); }
std::size_t A3d_ChannelGroup::Count() const { return channels_->items.size(); }
A3d_Channel* A3d_ChannelGroup::At(std::size_t index) const {
    return index < channels_->items.size() ? channels_->items[index] : nullptr;
}
