#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

// Whether a Texture's "png" path can take the picture when the run ends, checked when the graph
// loads: a run of hours must not end in a picture that cannot be written, and a path that is a
// device, a folder or the graph file itself must never be replaced.
namespace channelhost {

// The png paths of one graph's Textures, checked one after another. Each path is resolved once
// and each folder tried once, so that a graph of many Textures is checked in time in proportion
// to their number.
class PicturePathCheck {
public:
    // `graphFile`: the graph's own file (empty when the graph came from elsewhere).
    explicit PicturePathCheck(std::string graphFile);

    // Why `path` cannot take a picture, or an empty text when it can; a path that an earlier
    // Texture's names (the same file, links and ".." resolved) cannot either.
    std::string Problem(const std::string& path);

private:
    struct Folder {
        bool exists;
        long nameMax;
        // Why no file can be made there (empty: one can), once it was tried.
        std::optional<std::string> refusal;
    };
    Folder& FolderOf(const std::filesystem::path& folder);

    std::string graphFile_;
    std::optional<std::filesystem::path> graphPlace_;
    // The earlier paths: as written, and where those that resolve lead; two paths name the same
    // file when both resolve to one place, or, when either does not resolve, are written alike.
    std::set<std::string> written_;
    std::set<std::string> unresolved_;
    std::set<std::filesystem::path> places_;
    std::map<std::string, Folder> folders_;
};

}  // namespace channelhost
