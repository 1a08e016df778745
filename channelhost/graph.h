#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <a3d/sdk.h>
#include "host/channel_ops.h"
#include "host/data_channels.h"

namespace channelhost {

// A loaded graph: the channel instances it owns, what runs each frame, and what happens between
// and after frames. Built by the graph loader; the plug-in modules must outlive it.
class Graph {
public:
    Graph() = default;
    ~Graph() { DestroyChannels(); }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    struct Channel {
        std::string name;
        A3d_Channel* instance;
    };

    // A Value channel that changes after every frame: `step` is added; with `wrap` above 0 the
    // result is kept within [0, wrap); with `until` it stops there once it reaches or passes it.
    struct Stepper {
        host::ValueChannel* channel;
        float step;
        float wrap;
        std::optional<float> until;
    };

    // A Texture channel whose picture is written as a PNG when the run ends.
    struct PictureFile {
        std::string channelName;
        host::TextureChannel* channel;
        std::string path;
    };

    // Takes ownership of `instance` (created by InitDLL or by the host) under `name`.
    A3d_Channel* Add(std::string name, A3d_Channel* instance);
    // The channel named `name`, or null.
    A3d_Channel* Find(const std::string& name) const;
    const std::vector<Channel>& Channels() const { return channels_; }

    // What `run` evaluates each frame, in order; a channel may be named more than once.
    std::vector<A3d_Channel*> run;
    std::vector<Stepper> steppers;
    std::vector<PictureFile> pictures;
    // The readers the run needs: once every one of them has stopped listening, the graph hears
    // nothing more and the run ends (a reader marked "optional" is not among them).
    std::vector<A3d_Channel*> listeners;
    // What the loader found questionable but not wrong, one line each, for stderr.
    std::vector<std::string> warnings;
    // The graph's own defaults, which the command line overrides.
    std::optional<std::uint64_t> frames;
    std::optional<double> rate;

    // Applies every Stepper once.
    void StepValues();
    // Writes every PictureFile; one line per failure in `problems`. True when all were written.
    bool WritePictures(std::vector<std::string>& problems) const;
    // Destroys every instance, the last added first, through its virtual destructor.
    void DestroyChannels();

private:
    std::vector<Channel> channels_;
};

}  // namespace channelhost
