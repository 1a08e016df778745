#pragma once
#include <string>
#include <vector>

// Whether a Texture's "png" path can take the picture when the run ends, checked when the graph
// loads: a run of hours must not end in a picture that cannot be written, and a path that is a
// device, a folder or the graph file itself must never be replaced.
namespace channelhost {

// Why `path` cannot take a picture, or an empty text when it can. `graphFile` is the graph's own
// file (empty when the graph came from elsewhere); `earlier` are the other Textures' paths so far.
std::string PicturePathProblem(const std::string& path, const std::string& graphFile,
                               const std::vector<std::string>& earlier);

}  // namespace channelhost
