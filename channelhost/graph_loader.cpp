#include "channelhost/graph_loader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <map>
#include <variant>

#include "channelhost/channel_factory.h"
#include "channelhost/frame_rate.h"
#include "channelhost/evaluation_paths.h"
#include "channelhost/host_type_schema.h"
#include "channelhost/json_fields.h"
#include "channelhost/picture_paths.h"
#include "channelhost/problems.h"
#include "host/channel_ops.h"

namespace channelhost {

namespace {

// A graph file larger than this is refused before it is read.
constexpr std::uintmax_t maxGraphFileSize = 64u * 1024u * 1024u;
// Lists and objects nested deeper than this are refused before parsing: a graph needs five
// levels, and copying a parsed value recurses once per level.
constexpr int maxJsonNesting = 64;

// The line on which `text` first nests lists and objects deeper than maxJsonNesting, or 0. Text
// that is no JSON at all passes; the parser reports it.
int LineOfDeepNesting(std::string_view text) {
    int depth = 0;
    int line = 1;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') ++line;
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxJsonNesting) return line;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return 0;
}

// One channel entry of the file, as the loader goes through it.
struct Entry {
    std::size_t index = 0;  // its place in the file's list of channels
    std::string label;  // `channel "NAME"`, or `channels[N]` while it has no usable name
    std::string name;
    const HostTypeSchema* hostType = nullptr;  // null for a plug-in
    std::string typeName;
    const Json* definition = nullptr;
    A3d_Channel* instance = nullptr;  // null when it could not be made
    std::vector<std::size_t> evaluates;  // entries this channel may evaluate
};

class Loader {
public:
    Loader(const LoadContext& context, std::vector<std::string>& problems)
        : context_(context), problems_(context.source, problems) {}

    std::unique_ptr<Graph> Load(std::string_view text) {
        if (int line = LineOfDeepNesting(text)) {
            problems_.Add("lists and objects nest more than " + std::to_string(maxJsonNesting) + " levels deep (line " +
                          std::to_string(line) + ")");
            return nullptr;
        }
        Json root;
        try {
            root = ParseNotingDuplicates(text, duplicates_);
        } catch (const Json::exception& e) {
            std::string what = e.what();
            // Drop the library's "[json.exception.parse_error.101] " tag; the rest reads well.
            if (std::size_t tag = what.find("] "); tag != std::string::npos && what.front() == '[')
                what.erase(0, tag + 2);
            // The parser's other refusal is a number too large for a double.
            problems_.Add((dynamic_cast<const Json::out_of_range*>(&e) ? "JSON number out of range: "
                                                                        : "JSON syntax error: ") +
                          what);
            return nullptr;
        }
        // The parser takes a zero byte for the end of the text: what follows it was never read.
        if (std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
            problems_.Add("holds a zero byte at offset " + std::to_string(zero) + "; a graph file is JSON text and "
                          "nothing follows it");
            return nullptr;
        }
        if (!root.is_object()) {
            problems_.Add("a graph file is a JSON object with \"channels\" and \"run\", not " + Describe(root));
            return nullptr;
        }
        graph_ = std::make_unique<Graph>();
        factory_.emplace(*graph_, context_.plugins, context_.traceOutput, problems_);
        for (const auto& item : root.items())
            if (!HasField(GraphFields(), item.key()))
                problems_.Add(FieldLabel(item.key()) + ": not a field of a graph file (its fields: " +
                              JoinFieldNames(GraphFields()) + ")");
        ApplySettings(root);
        ReadChannels(root);
        ReportDuplicates();
        CheckPicturePaths();
        for (std::size_t i = 0; i < entries_.size(); ++i) LinkChildren(i);
        for (std::size_t i = 0; i < entries_.size(); ++i) LinkNamingFields(i);
        for (const Entry& e : entries_)
            if (e.instance && !e.hostType) factory_->CheckAddress(*e.instance, e.typeName, e.label);
        ReadRun(root);
        ReadDefaults(root);
        CheckPaths();
        if (problems_.Any()) return nullptr;
        return std::move(graph_);
    }

private:
    // ---- Channels ----

    void ReadChannels(const Json& root) {
        auto it = root.find("channels");
        if (it == root.end()) {
            problems_.Add(FieldLabel("channels") + ": missing; list the graph's channels there");
            return;
        }
        if (!it->is_array()) {
            problems_.Add(FieldLabel("channels") + ": must be a list of channel objects, not " + Describe(*it));
            return;
        }
        for (std::size_t i = 0; i < it->size(); ++i) ReadChannel((*it)[i], i);
    }

    void ReadChannel(const Json& definition, std::size_t index) {
        Entry entry;
        entry.index = index;
        entry.label = "channels[" + std::to_string(index) + "]";
        entry.definition = &definition;
        if (!definition.is_object()) {
            problems_.Add(entry.label, "a channel is an object with \"name\" and \"type\", not " + Describe(definition));
            return;
        }
        bool named = ReadName(definition, entry);
        if (ReadType(definition, entry)) {
            CheckFields(definition, entry);
            FieldReader fields(definition, entry.label, problems_);
            entry.instance = factory_->Create(entry.hostType, entry.typeName, entry.name, fields);
        }
        if (named) names_.emplace(entry.name, entries_.size());
        entries_.push_back(std::move(entry));
    }

    bool ReadName(const Json& definition, Entry& entry) {
        std::string where = entry.label + ", " + FieldLabel("name");
        auto it = definition.find("name");
        if (it == definition.end()) {
            problems_.Add(where, "missing");
            return false;
        }
        if (!it->is_string()) {
            problems_.Add(where, "must be a text, not " + Describe(*it));
            return false;
        }
        const std::string& name = it->get_ref<const std::string&>();
        if (name.empty()) {
            problems_.Add(where, "must not be empty");
            return false;
        }
        if (HasControlCharacters(name)) {
            problems_.Add(where, "must not hold control characters");
            return false;
        }
        if (auto seen = names_.find(name); seen != names_.end()) {
            problems_.Add("channel " + Quoted(name) + ", " + FieldLabel("name"),
                          "duplicate name; " + entries_[seen->second].label + " is already called so");
            entry.label = entry.label + " (a second " + Quoted(name) + ")";
            return false;
        }
        entry.name = name;
        entry.label = "channel " + Quoted(name);
        return true;
    }

    bool ReadType(const Json& definition, Entry& entry) {
        std::string where = entry.label + ", " + FieldLabel("type");
        auto it = definition.find("type");
        if (it == definition.end()) {
            problems_.Add(where, "missing");
            return false;
        }
        if (!it->is_string()) {
            problems_.Add(where, "must be a text, not " + Describe(*it));
            return false;
        }
        entry.typeName = it->get<std::string>();
        entry.hostType = FindHostType(entry.typeName);
        if (entry.hostType) return true;
        if (context_.plugins && context_.plugins->Find(entry.typeName)) return true;
        std::string what = "unknown type " + Quoted(entry.typeName);
        if (const std::string* failure = context_.plugins ? context_.plugins->LoadFailure(entry.typeName) : nullptr)
            what += "; its plug-in did not load: " + *failure;
        else
            what += "; known types: " + KnownTypes();
        problems_.Add(where, what);
        return false;
    }

    std::string KnownTypes() const {
        std::string out;
        for (const HostTypeSchema& t : HostTypeSchemas()) out += (out.empty() ? "" : ", ") + std::string(t.name);
        if (context_.plugins)
            for (const PluginModule* m : context_.plugins->All()) out += ", " + std::string(m->GetType()->typeName);
        return out;
    }

    void CheckFields(const Json& definition, const Entry& entry) {
        const std::vector<FieldSchema>& own = entry.hostType ? entry.hostType->fields : PluginFields();
        for (const auto& item : definition.items()) {
            if (HasField(CommonFields(), item.key()) || HasField(own, item.key())) continue;
            problems_.Add(entry.label + ", " + FieldLabel(item.key()),
                          "a " + entry.typeName + " channel has no such field (its fields: " +
                              JoinFieldNames(CommonFields()) + ", " + JoinFieldNames(own) + ")");
        }
    }

    // --set NAME=VALUE: the file's field as if it said VALUE, so that every check of the field
    // applies to it.
    void ApplySettings(Json& root) {
        for (const std::string& setting : context_.settings) {
            std::string where = "--set " + Quoted(setting);
            std::size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0) {
                problems_.Add(where, "must be NAME=VALUE, the name of a Value or Text channel and its value");
                continue;
            }
            std::string name = setting.substr(0, equals);
            std::string value = setting.substr(equals + 1);
            Json* channel = nullptr;
            if (auto list = root.find("channels"); list != root.end() && list->is_array())
                for (Json& c : *list)
                    if (c.is_object() && c.contains("name") && c["name"] == name) channel = &c;
            if (!channel) {
                problems_.Add(where, "no channel named " + Quoted(name));
                continue;
            }
            const Json& type = (*channel)["type"];
            if (type == "Value") {
                char* end = nullptr;
                double number = std::strtod(value.c_str(), &end);
                if (value.empty() || *end != '\0' || !std::isfinite(number)) {
                    problems_.Add(where, Quoted(name) + " is a Value; " + Quoted(value) + " is not a number");
                    continue;
                }
                (*channel)["value"] = number;
            } else if (type == "Text") {
                (*channel)["text"] = value;
            } else {
                problems_.Add(where, "sets a Value or a Text; " + Quoted(name) + " is " +
                                         (type.is_string() ? "a " + type.get<std::string>() : "of no type"));
            }
        }
    }

    // Keys given twice, named where a reader of the file finds them.
    void ReportDuplicates() {
        for (const DuplicateKey& d : duplicates_) {
            const auto& path = d.path;
            auto key = [&path](std::size_t i) { return std::get_if<std::string>(&path[i]); };
            auto index = [&path](std::size_t i) { return std::get_if<std::size_t>(&path[i]); };
            std::string where;
            if (path.empty()) {
                where = FieldLabel(d.key);
            } else if (path.size() >= 2 && key(0) && *key(0) == "channels" && index(1)) {
                where = ChannelLabel(*index(1));
                if (path.size() == 2)
                    where += ", " + FieldLabel(d.key);
                else if (path.size() == 3 && key(2) && *key(2) == "children")
                    where += ", children " + Quoted(d.key);
                else
                    where += ", " + FieldLabel(d.key) + " within " + FieldLabel(key(2) ? *key(2) : "?");
            } else {
                where = FieldLabel(d.key) + " within " + FieldLabel(key(0) ? *key(0) : "?");
            }
            problems_.Add(where, "given more than once; the file must say which it means");
        }
    }

    // The label of the channel at `index` of the file's list.
    std::string ChannelLabel(std::size_t index) const {
        for (const Entry& e : entries_)
            if (e.index == index) return e.label;
        return "channels[" + std::to_string(index) + "]";
    }

    void CheckPicturePaths() {
        std::vector<std::string> earlier;
        for (const Graph::PictureFile& p : graph_->pictures) {
            std::string problem = PicturePathProblem(p.path, context_.graphFile, earlier);
            if (!problem.empty()) problems_.Add("channel " + Quoted(p.channelName) + ", " + FieldLabel("png"), problem);
            earlier.push_back(p.path);
        }
    }

    // ---- Children ----

    void LinkChildren(std::size_t index) {
        Entry& entry = entries_[index];
        if (!entry.instance) return;
        auto it = entry.definition->find("children");
        if (it == entry.definition->end()) return;
        if (!entry.hostType) {
            LinkSlots(index, *it);
        } else if (HasField(entry.hostType->fields, "children")) {
            LinkList(index, *it);
        }  // the host's data channels have no children; CheckFields has reported the field
    }

    // The fields of a host type that name channels (Trace's tags, numbers and strings, Drain's
    // arrived): linked at the slot the schema gives, so the host's type checks apply as to
    // children.
    void LinkNamingFields(std::size_t index) {
        Entry& entry = entries_[index];
        if (!entry.instance || !entry.hostType) return;
        for (const FieldSchema& field : entry.hostType->fields) {
            if (field.slot < 0) continue;
            auto it = entry.definition->find(field.name);
            if (it == entry.definition->end()) continue;
            std::string where = entry.label + ", " + FieldLabel(field.name);
            const bool repeating = host::IsRepeatingSlot(*entry.instance, field.slot);
            if (it->is_string()) {  // one name, also for a list of one, as a plug-in's slots take it
                Link(index, field.slot, it->get_ref<const std::string&>(), where, false);
            } else if (repeating && it->is_array()) {
                for (std::size_t n = 0; n < it->size(); ++n) {
                    std::string at = where + " [" + std::to_string(n) + "]";
                    if (!(*it)[n].is_string())
                        problems_.Add(at, "must be a channel name, not " + Describe((*it)[n]));
                    else
                        Link(index, field.slot, (*it)[n].get_ref<const std::string&>(), at, false);
                }
            } else {
                problems_.Add(where, std::string(repeating ? "must be a channel name or a list of them" : "must be a channel name") +
                                         ", not " + Describe(*it));
            }
        }
        if (entry.hostType->kind == HostKind::Trace) CheckTraceArguments(entry);
    }

    // A Trace's numbers and strings are shown as its tags count them: without the tags there is
    // nothing to count by, and one that is also among the children would show a leftover anyway.
    void CheckTraceArguments(const Entry& entry) {
        const Json& definition = *entry.definition;
        if (!definition.contains("tags"))
            for (const char* field : {"numbers", "strings"})
                if (definition.contains(field))
                    problems_.Add(entry.label + ", " + FieldLabel(field),
                                  "needs \"tags\": the Text holding the message's type tags, which say how many "
                                  "of these the message has");
        auto children = definition.find("children");
        if (children == definition.end() || !children->is_array()) return;
        auto isChild = [&](const Json& name) {
            return std::find(children->begin(), children->end(), name) != children->end();
        };
        for (const char* field : {"tags", "numbers", "strings"}) {
            auto named = definition.find(field);
            if (named == definition.end()) continue;
            const Json& names = named->is_array() ? *named : Json::array({*named});
            for (const Json& name : names)
                if (name.is_string() && isChild(name))
                    problems_.Add(entry.label + ", " + FieldLabel(field),
                                  Quoted(name.get<std::string>()) + " is also one of the children; name it only "
                                  "here, so that it shows only when the message has it");
        }
    }

    // A plug-in's children: slot number to a channel name, or to a list for a repeating slot.
    void LinkSlots(std::size_t index, const Json& children) {
        Entry& entry = entries_[index];
        if (!children.is_object()) {
            problems_.Add(entry.label + ", " + FieldLabel("children"),
                          "must be an object from slot number to channel name, not " + Describe(children));
            return;
        }
        for (const auto& item : children.items()) {
            const std::string& key = item.key();
            std::string where = entry.label + ", children " + Quoted(key);
            std::int32_t slot = ParseSlot(key);
            if (slot < 0) {
                problems_.Add(where, "not a slot number");
                continue;
            }
            std::optional<SlotInfo> info = factory_->Slot(*entry.instance, slot);
            if (!info) {
                problems_.Add(where, entry.typeName + " has no slot " + std::to_string(slot) +
                                         factory_->SlotRange(*entry.instance));
                continue;
            }
            const Json& value = item.value();
            if (value.is_string()) {
                Link(index, slot, value.get_ref<const std::string&>(), where);
            } else if (value.is_array() && info->repeating) {
                for (std::size_t n = 0; n < value.size(); ++n) {
                    std::string at = where + " [" + std::to_string(n) + "]";
                    if (!value[n].is_string())
                        problems_.Add(at, "must be a channel name, not " + Describe(value[n]));
                    else
                        Link(index, slot, value[n].get_ref<const std::string&>(), at);
                }
            } else if (value.is_array()) {
                problems_.Add(where, "a list given to an ordinary slot: slot " + std::to_string(slot) + " (" +
                                         Quoted(info->description) + ") takes one channel name");
            } else {
                problems_.Add(where, std::string("must be a channel name") + (info->repeating ? " or a list of them" : "") +
                                         ", not " + Describe(value));
            }
        }
    }

    // A slot number as the file writes it: decimal digits only, within the int32 range.
    static std::int32_t ParseSlot(const std::string& key) {
        if (key.empty() || key.size() > 9) return -1;
        std::int32_t slot = 0;
        for (char c : key) {
            if (c < '0' || c > '9') return -1;
            slot = slot * 10 + (c - '0');
        }
        return slot;
    }

    // Trace, Sequence, If, Scale, Drain and Match: a list, linked in order (If's three entries go
    // to its three slots; Scale, Drain and Match take one).
    void LinkList(std::size_t index, const Json& children) {
        Entry& entry = entries_[index];
        const bool isIf = entry.hostType->kind == HostKind::If;
        if (!children.is_array()) {
            problems_.Add(entry.label + ", " + FieldLabel("children"),
                          "must be a list of channel names, not " + Describe(children));
            return;
        }
        if (isIf && (children.size() < 2 || children.size() > 3)) {
            problems_.Add(entry.label + ", " + FieldLabel("children"),
                          "an If takes two or three children: the condition, what runs when it "
                          "is not zero, and optionally what runs when it is zero");
            return;
        }
        const HostKind kind = entry.hostType->kind;
        if ((kind == HostKind::Drain || kind == HostKind::Match || kind == HostKind::Scale) && children.size() != 1) {
            problems_.Add(entry.label + ", " + FieldLabel("children"),
                          kind == HostKind::Match ? "a Match takes one child: the Text holding the address"
                                                  : "a " + entry.typeName + " takes one child: the value channel it evaluates");
            return;
        }
        for (std::size_t n = 0; n < children.size(); ++n) {
            std::string where = entry.label + ", children [" + std::to_string(n) + "]";
            if (!children[n].is_string()) {
                problems_.Add(where, "must be a channel name, not " + Describe(children[n]));
                continue;
            }
            std::int32_t slot = isIf ? static_cast<std::int32_t>(n) : 0;
            Link(index, slot, children[n].get_ref<const std::string&>(), where);
        }
    }

    // `evaluated`: whether the parent evaluates what it is linked to there (a child of a
    // Sequence, If, Scale or Drain), as opposed to reading or writing it.
    void Link(std::size_t parentIndex, std::int32_t slot, const std::string& childName, const std::string& where,
              bool evaluated = true) {
        Entry& parent = entries_[parentIndex];
        auto found = names_.find(childName);
        if (found == names_.end()) {
            problems_.Add(where, "no channel named " + Quoted(childName));
            return;
        }
        A3d_Channel* child = entries_[found->second].instance;
        if (!child) return;  // its own problem is reported already
        // A Trace only reads its children: its links are no evaluation.
        bool reads = parent.hostType && parent.hostType->kind == HostKind::Trace;
        if (factory_->Link(*parent.instance, parent.typeName, slot, *child, childName, where) && evaluated && !reads)
            parent.evaluates.push_back(found->second);
    }

    // ---- Run list and defaults ----

    void ReadRun(const Json& root) {
        auto it = root.find("run");
        if (it == root.end()) {
            problems_.Add(FieldLabel("run") + ": missing; list the channels to evaluate each frame");
            return;
        }
        if (!it->is_array()) {
            problems_.Add(FieldLabel("run") + ": must be a list of channel names, not " + Describe(*it));
            return;
        }
        for (std::size_t n = 0; n < it->size(); ++n) {
            std::string where = FieldLabel("run") + " [" + std::to_string(n) + "]";
            const Json& name = (*it)[n];
            if (!name.is_string()) {
                problems_.Add(where, "must be a channel name, not " + Describe(name));
                continue;
            }
            auto found = names_.find(name.get_ref<const std::string&>());
            if (found == names_.end()) {
                problems_.Add(where, "no channel named " + Quoted(name.get<std::string>()));
                continue;
            }
            if (A3d_Channel* c = entries_[found->second].instance) graph_->run.push_back(c);
        }
    }

    void ReadDefaults(const Json& root) {
        if (auto it = root.find("frames"); it != root.end()) {
            std::int64_t frames = 0;
            if (ReadInteger(*it, FieldLabel("frames"), 0, std::numeric_limits<std::int64_t>::max(), problems_, frames))
                graph_->frames = static_cast<std::uint64_t>(frames);
        }
        if (auto it = root.find("rate"); it != root.end()) {
            if (!it->is_number())
                problems_.Add(FieldLabel("rate"), "must be a number of frames per second, 0 or more");
            else if (std::string problem = RateProblem(it->get<double>()); !problem.empty())
                problems_.Add(FieldLabel("rate"), problem);
            else
                graph_->rate = it->get<double>();
        }
        if (auto it = root.find("description"); it != root.end() && !it->is_string())
            problems_.Add(FieldLabel("description"), "must be a text, not " + Describe(*it));
    }

    // ---- Evaluation paths ----

    void CheckPaths() {
        std::vector<std::vector<std::size_t>> evaluates;
        evaluates.reserve(entries_.size());
        for (const Entry& e : entries_) evaluates.push_back(e.evaluates);
        for (const EvaluationFinding& f : CheckEvaluationPaths(evaluates, maxEvaluationDepth)) {
            std::string where = entries_[f.node].label + ", " + FieldLabel("children");
            if (f.kind == EvaluationFinding::Kind::TooDeep) {
                problems_.Add(where, "evaluations nest more than " + std::to_string(maxEvaluationDepth) + " channels deep");
                continue;
            }
            std::string loop;
            for (std::size_t n : f.loop) loop += (loop.empty() ? "" : " -> ") + entries_[n].name;
            problems_.Add(where, "evaluation loop " + loop + "; a channel cannot evaluate itself");
        }
    }

    const LoadContext& context_;
    ProblemList problems_;
    std::unique_ptr<Graph> graph_;
    std::optional<ChannelFactory> factory_;
    std::vector<Entry> entries_;
    std::map<std::string, std::size_t> names_;
    std::vector<DuplicateKey> duplicates_;
};

}  // namespace

std::unique_ptr<Graph> LoadGraph(std::string_view text, const LoadContext& context, std::vector<std::string>& problems) {
    try {
        return Loader(context, problems).Load(text);
    } catch (const std::exception& e) {
        // Nothing above throws by design; a throw here is a loader fault, reported as a problem
        // rather than a crash.
        problems.push_back(context.source + ": cannot load the graph: " + e.what());
        return nullptr;
    }
}

std::unique_ptr<Graph> LoadGraphFile(const std::string& path, const LoadContext& context,
                                     std::vector<std::string>& problems) {
    auto refuse = [&](const std::string& why) {
        problems.push_back(CutLine(path + ": cannot read: " + why));
        return nullptr;
    };
    // Without a writer a FIFO would block the open itself; O_NONBLOCK lets fstat see it first.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int error = errno;
        ::close(fd);
        return refuse(std::strerror(error));
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return refuse("it is a folder, not a graph file");
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse("it is not a regular file (a device, a FIFO or a socket has no end to wait for)");
    }
    // The size a file claims may change while it is read: at most one byte past the limit is
    // read in any case.
    std::string text;
    std::size_t limit = static_cast<std::size_t>(maxGraphFileSize);
    text.resize(std::min<std::uintmax_t>(static_cast<std::uintmax_t>(info.st_size), maxGraphFileSize) + 1);
    std::size_t length = 0;
    for (;;) {
        if (length == text.size()) {
            if (text.size() > limit) break;
            text.resize(std::min(text.size() * 2, limit + 1));
        }
        ssize_t n = ::read(fd, text.data() + length, text.size() - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            return refuse(std::strerror(error));
        }
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (length > limit) return refuse("larger than " + std::to_string(maxGraphFileSize >> 20) + " MB");
    text.resize(length);
    LoadContext withSource = context;
    withSource.source = path;
    withSource.graphFile = path;
    return LoadGraph(text, withSource, problems);
}

}  // namespace channelhost
