#include "channelhost/graph.h"

#include <cmath>

namespace channelhost {

A3d_Channel* Graph::Add(std::string name, A3d_Channel* instance) {
    channels_.push_back({std::move(name), instance});
    return instance;
}

A3d_Channel* Graph::Find(const std::string& name) const {
    for (const Channel& c : channels_)
        if (c.name == name) return c.instance;
    return nullptr;
}

void Graph::StepValues() {
    for (const Stepper& s : steppers) {
        float value = s.channel->GetFloat();
        if (s.until && (s.step >= 0.0f ? value >= *s.until : value <= *s.until)) continue;
        value += s.step;
        if (s.until && (s.step >= 0.0f ? value > *s.until : value < *s.until)) value = *s.until;
        if (s.wrap > 0.0f) {
            value = std::fmod(value, s.wrap);
            if (value < 0.0f) value += s.wrap;
            // A tiny negative remainder plus wrap rounds to wrap itself, which is 0 again.
            if (value >= s.wrap) value = 0.0f;
        }
        s.channel->SetFloat(value);
    }
}

bool Graph::WritePictures(std::vector<std::string>& problems) const {
    bool ok = true;
    for (const PictureFile& p : pictures) {
        const host::Texture* texture = p.channel->StandIn();
        std::string error;
        if (!texture) {
            error = "the channel holds no texture";
        } else if (host::WritePng(*texture, p.path, &error)) {
            continue;
        }
        problems.push_back("channel \"" + p.channelName + "\", field \"png\": cannot write " + p.path + ": " + error);
        ok = false;
    }
    return ok;
}

void Graph::DestroyChannels() {
    // Each destructor unlinks its channel from parents and children, so the order is free; the
    // reverse of creation matches what a reader of the file expects.
    while (!channels_.empty()) {
        A3d_Channel* instance = channels_.back().instance;
        channels_.pop_back();
        delete instance;
    }
    run.clear();
    steppers.clear();
    pictures.clear();
}

}  // namespace channelhost
