#pragma once
#include <memory>

#include <a3d/sdk.h>
#include "host/channel_ops.h"
#include "frame/plugin_frame.h"

namespace testing_support {

// A plug-in channel constructed directly, told its type the way the host tells it after InitDLL.
template <typename Channel>
std::unique_ptr<Channel> MakeChannel() {
    auto channel = std::make_unique<Channel>();
    ChannelType type;
    frame::FillChannelType(type, Channel::definition);
    channel->SetChannelInterfaceType(type);
    return channel;
}

}  // namespace testing_support
