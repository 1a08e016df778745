/*
 * Tells whether a picture can be written to a path and, if not, says in words what stands in the
 * way. PicturePathProblem makes its tests in order and returns the first refusal: what already
 * lies at the path, whether it is the graph file or another Texture's picture, then its folder,
 * the lengths of name and path, and at last a trial file in that folder.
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

// Two paths name the same file when they lead to the same place, links and ".." resolved.
bool SamePlace(const std::string& a, const std::string& b) {
    // weakly_canonical also takes paths whose last parts do not exist yet, as a new picture's does
    // not. With an error on either side only the spelling is compared.
    std::error_code ec1, ec2;
    fs::path ca = fs::weakly_canonical(a, ec1);
    fs::path cb = fs::weakly_canonical(b, ec2);
    if (ec1 || ec2) return a == b;
    return ca == cb;
}

// Whether a file can be made in `folder`: tried, since permissions alone do not tell (root, a
// read-only file system).
std::string FolderRefusal(const fs::path& folder) {
    std::string pattern = (folder / ".channelhost-check-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(pattern.c_str());
    return "";
}

}  // namespace

std::string PicturePathProblem(const std::string& path, const std::string& graphFile,
                               const std::vector<std::string>& earlier) {
    const std::string quoted = Quoted(path);
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    // A path with nothing there passes this block, and so does an existing regular file.
    if (fs::exists(status)) {
        if (fs::is_directory(status)) return quoted + " is a folder, not a PNG file";
        if (!fs::is_regular_file(status)) return quoted + " is not a regular file (a device or a FIFO is never written)";
    }
    if (!graphFile.empty() && SamePlace(path, graphFile)) return quoted + " is the graph file itself";
    for (const std::string& other : earlier)
        if (SamePlace(path, other)) return quoted + " is already the png of another Texture";
    fs::path folder = fs::path(path).parent_path();
    // A bare "a.png" has no parent path and means the current folder.
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec)) return quoted + " cannot be written: its folder " + Quoted(folder.string()) + " does not exist";
    // The picture goes to a new file beside it first, whose name is longer.
    const std::size_t nameLength = fs::path(path).filename().native().size();
    long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 on an error or when there is no limit; 255 then stands in.
    if (nameMax <= 0) nameMax = 255;
    if (nameLength + host::Texture::partialNameExtra > static_cast<std::size_t>(nameMax))
        return quoted + " cannot be written: its file name of " + std::to_string(nameLength) +
               " bytes leaves no room for the name of the file the picture is written to first (that name and up to " +
               std::to_string(host::Texture::partialNameExtra) + " bytes more, at most " + std::to_string(nameMax) +
               " bytes in that folder)";
    // PATH_MAX counts the terminating zero, hence >= where the name's test above uses >.
    if (path.size() + host::Texture::partialNameExtra >= PATH_MAX)
        return quoted + " cannot be written: the path is too long for the file the picture is written to first";
    // Comes last, as the one test that makes a file; it needs the folder to exist.
    if (std::string refusal = FolderRefusal(folder); !refusal.empty())
        return quoted + " cannot be written: a file cannot be made in its folder " + Quoted(folder.string()) + " (" + refusal + ")";
    return "";
}

}  // namespace channelhost
