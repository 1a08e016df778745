#pragma once
// The host's two collections that plug-ins only pass on: the dependency list of
// DoDependencyInit and the channel group of LoadChannel.
#include <cstddef>
#include <string>
#include <vector>

#include <a3d/sdk.h>

// A list of library names.
class A3D_API A3d_List {
public:
    A3d_List();
    ~A3d_List();
    A3d_List(const A3d_List&) = delete;
    A3d_List& operator=(const A3d_List&) = delete;

    // Adds a copy of `name` (null as empty).
    void Add(const char* name);
    std::size_t Count() const;
    // The name at `index`, or null past the end; valid until the list changes.
    const char* At(std::size_t index) const;

private:
    struct Names;
    Names* names_;
};

// The group of channels a channel joins when it is loaded.
class A3D_API A3d_ChannelGroup {
public:
    A3d_ChannelGroup();
    ~A3d_ChannelGroup();
    A3d_ChannelGroup(const A3d_ChannelGroup&) = delete;
    A3d_ChannelGroup& operator=(const A3d_ChannelGroup&) = delete;

    void Add(A3d_Channel* channel);
    std::size_t Count() const;
    // The channel at `index`, or null past the end.
    A3d_Channel* At(std::size_t index) const;

private:
    struct Channels;
    Channels* channels_;
};
