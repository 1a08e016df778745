#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How the graph loader and its parts report a problem: one line each, "SOURCE: WHERE: WHAT",
// where WHERE names the channel and field and every text of the file is quoted as JSON writes
// a string, so that a problem stays one line and a quoted name ends where it seems to.
namespace channelhost {

// The longest text of the file that a problem line quotes whole, and the longest line: a name
// of a megabyte must not make a line of a megabyte.
inline constexpr std::size_t maxQuotedLength = 200;
inline constexpr std::size_t maxProblemLength = 2000;

// `text` as a JSON string; a text longer than maxQuotedLength is cut, at a character's start,
// and followed by how long it was: "abc..." (1048576 bytes).
std::string Quoted(std::string_view text);

// `line` itself when it is at most maxProblemLength bytes long, else its start and how long it was.
std::string CutLine(std::string line);

// `field "NAME"`.
std::string FieldLabel(std::string_view field);

// The problem lines of one source (a graph file), appended to a list the caller owns.
class ProblemList {
public:
    ProblemList(std::string source, std::vector<std::string>& lines)
        : source_(std::move(source)), lines_(lines), first_(lines.size()) {}

    void Add(const std::string& what) { lines_.push_back(CutLine(source_ + ": " + what)); }
    void Add(const std::string& where, const std::string& what) { Add(where + ": " + what); }
    // Whether any problem was added through this list.
    bool Any() const { return lines_.size() > first_; }
    const std::string& Source() const { return source_; }

private:
    std::string source_;
    std::vector<std::string>& lines_;
    std::size_t first_;
};

}  // namespace channelhost
