/*
 * Decides whether a picture path can be written by running a chain of tests, the cheap ones first,
 * and returning the first reason against it. The object remembers the paths it was asked about and
 * what it learned of their folders, so answers depend on the order of calls: asking twice about
 * one path reports it as taken.
 */
#include "channelhost/picture_paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "channelhost/problems.h"
#include "host/texture.h"

namespace fs = std::filesystem;

namespace channelhost {

namespace {

// Where `path` leads, links and ".." resolved; nothing when that cannot be told.
std::optional<fs::path> PlaceOf(const std::string& path) {
    std::error_code ec;
    // weakly_canonical resolves the part that exists and tidies the rest, so a picture not yet
    // made still has a place.
    fs::path place = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    return place;
}

// Whether a file can be made in `folder`: tried, since permissions alone do not tell (root, a
// read-only file system).
std::string FolderRefusal(const fs::path& folder) {
    // mkstemp writes the chosen name over the X's, so the text must be writable, and unlink then
    // removes that very file.
    std::string pattern = (folder / ".channelhost-check-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(pattern.c_str());
    return "";
}

}  // namespace

PicturePathCheck::PicturePathCheck(std::string graphFile) : graphFile_(std::move(graphFile)) {
    if (!graphFile_.empty()) graphPlace_ = PlaceOf(graphFile_);
}

// Folders are kept by their text, so "a" and "./a" are looked up separately. The reference stays
// valid as the map grows, which lets Problem store the refusal in it.
PicturePathCheck::Folder& PicturePathCheck::FolderOf(const fs::path& folder) {
    auto known = folders_.find(folder.string());
    if (known != folders_.end()) return known->second;
    Folder f{false, 255, std::nullopt};
    std::error_code ec;
    f.exists = fs::is_directory(folder, ec);
    if (f.exists) {
        f.nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        // pathconf gives -1 on an error or when there is no fixed limit.
        if (f.nameMax <= 0) f.nameMax = 255;
    }
    return folders_.emplace(folder.string(), std::move(f)).first->second;
}

std::string PicturePathCheck::Problem(const std::string& path) {
    const std::optional<fs::path> place = PlaceOf(path);
    // Named by an earlier Texture: the same place, or written alike where either did not resolve.
    const bool taken = place ? places_.count(*place) > 0 || unresolved_.count(path) > 0 : written_.count(path) > 0;
    // Recorded after taken is worked out, or the path would find itself, and before the tests, so
    // a refused path still counts as named.
    written_.insert(path);
    if (place)
        places_.insert(*place);
    else
        unresolved_.insert(path);

    const std::string quoted = Quoted(path);
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (fs::exists(status)) {
        if (fs::is_directory(status)) return quoted + " is a folder, not a PNG file";
        if (!fs::is_regular_file(status)) return quoted + " is not a regular file (a device or a FIFO is never written)";
    }
    // Compares resolved places when both are known, else the texts as written.
    if (!graphFile_.empty() && (place && graphPlace_ ? *place == *graphPlace_ : path == graphFile_))
        return quoted + " is the graph file itself";
    if (taken) return quoted + " is already the png of another Texture";
    fs::path folderPath = fs::path(path).parent_path();
    if (folderPath.empty()) folderPath = ".";
    Folder& folder = FolderOf(folderPath);
    if (!folder.exists) return quoted + " cannot be written: its folder " + Quoted(folderPath.string()) + " does not exist";
    // The picture goes to a new file beside it first, whose name is longer.
    const std::size_t nameLength = fs::path(path).filename().native().size();
    if (nameLength + host::Texture::partialNameExtra > static_cast<std::size_t>(folder.nameMax))
        return quoted + " cannot be written: its file name of " + std::to_string(nameLength) +
               " bytes leaves no room for the name of the file the picture is written to first (that name and up to " +
               std::to_string(host::Texture::partialNameExtra) + " bytes more, at most " + std::to_string(folder.nameMax) +
               " bytes in that folder)";
    // PATH_MAX counts the terminating null, so a length equal to it is already too long.
    if (path.size() + host::Texture::partialNameExtra >= PATH_MAX)
        return quoted + " cannot be written: the path is too long for the file the picture is written to first";
    // Comes last because it touches the disk: a folder is tried once, and only for a path that
    // passed the other tests.
    if (!folder.refusal) folder.refusal = FolderRefusal(folderPath);
    if (!folder.refusal->empty())
        return quoted + " cannot be written: a file cannot be made in its folder " + Quoted(folderPath.string()) + " (" +
               *folder.refusal + ")";
    return "";
}

}  // namespace channelhost
