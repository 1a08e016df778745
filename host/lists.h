#pragma once
// The host's two collections that plug-ins only pass on: the dependency list of
// DoDependencyInit and the channel group of LoadChannel.
#include <cstddef>
#include <string>
#include <vector>

#include <a3d/sdk.h>

#include "host/persistence.h"

namespace host {

// A list of library names.
class DependencyList final : public A3d_List {
public:
    DependencyList() = default;
    ~DependencyList() = default;
    DependencyList(const DependencyList&) = delete;
    DependencyList& operator=(const DependencyList&) = delete;

    // Adds a copy of `name` (null as empty).
    void Add(const char* name) override;
    std::size_t Count() const;
    // The name at `index`, or null past the end; valid until the list changes.
    const char* At(std::size_t index) const;

private:
    std::vector<std::string> names_;
};

// The group of channels a channel joins when it is loaded.
class ChannelGroup final : public A3d_ChannelGroup {
public:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
    ChannelGroup(const ChannelGroup&) = delete;
    ChannelGroup& operator=(const ChannelGroup&) = delete;

    void Add(A3d_Channel* channel) override;
    std::size_t Count() const;
    // The channel at `index`, or null past the end.
    A3d_Channel* At(std::size_t index) const;

private:
    std::vector<A3d_Channel*> channels_;
};

}  // namespace host
