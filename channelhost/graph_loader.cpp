/*
 * Turns the JSON text of a graph file into a linked Graph, or into a list of problems and no
 * graph. Most problems do not stop the load, so that one attempt reports as many as it can; the
 * end refuses the graph when there were any. Channels are made first and linked afterwards, by
 * name, and each link through which a parent evaluates its child is recorded as an edge between
 * entries. The run list and the defaults follow, then the checks that walk those edges for loops,
 * depth and cost. The steps share the parsed JSON, the entries, the name index and the growing
 * graph, so their order matters.
 */
#include "channelhost/graph_loader.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <variant>

#include "channelhost/channel_factory.h"
#include "channelhost/evaluation_paths.h"
#include "channelhost/frame_rate.h"
#include "channelhost/graph_schema.h"
#include "channelhost/graph_settings.h"
#include "channelhost/host_types/registry.h"
#include "channelhost/json_fields.h"
#include "channelhost/literal_children.h"
#include "channelhost/picture_paths.h"
#include "channelhost/plugin_slots.h"
#include "channelhost/problems.h"
#include "channelhost/suggestion.h"
#include "channelhost/udp_types.h"
#include "host/channel_ops.h"
#include "host/file_read.h"

namespace channelhost {

namespace {

// A graph file larger than this is refused before it is read.
constexpr std::size_t maxGraphFileSize = 64u * 1024u * 1024u;

// One channel entry of the file, as the loader goes through it.
struct Entry {
    // Not the same as the entry's position in entries_: a list item that is no object gets no
    // entry. With channels [5, {...}] the object has index 1 but stands at entries_[0]. The names,
    // the edges and the run list hold positions in entries_.
    std::size_t index = 0;  // its place in the file's list of channels
    std::string label;  // `channel "NAME"`, or `channels[N]` while it has no usable name
    // Empty while there is no usable name; a duplicate counts as unusable.
    std::string name;
    const HostType* hostType = nullptr;  // null for a plug-in
    bool optional = false;  // a reader whose failure to listen does not end the run
    std::string typeName;
    // Points into the JSON that Load holds, so that JSON must not be changed once the channels are
    // read.
    const Json* definition = nullptr;
    A3d_Channel* instance = nullptr;  // null when it could not be made
    // Positions in entries_, one for each accepted link: a child linked twice stands here twice.
    std::vector<std::size_t> evaluates;  // entries this channel may evaluate
};

// Good for one Load: the entries, names and duplicates pile up in its members and nothing clears
// them.
class Loader {
public:
    Loader(const LoadContext& context, std::vector<std::string>& problems)
        : context_(context), problems_(context.source, problems) {}

    // Returns early only for a text that does not parse or a root that is no object, since the
    // later steps need an object to look into. Past that point every step runs and adds its
    // problems, except the two weighings, which need sound paths.
    std::unique_ptr<Graph> Load(std::string_view text) {
        std::optional<Json> parsed = ParseJsonText(text, duplicates_, problems_);
        if (!parsed) return nullptr;
        Json& root = *parsed;
        if (!root.is_object()) {
            problems_.Add("a graph file is a JSON object with \"channels\" and \"run\", not " + Describe(root));
            return nullptr;
        }
        graph_ = std::make_unique<Graph>();
        factory_.emplace(*graph_, context_.plugins, context_.traceOutput, problems_);
        // Looks at the root before the next two calls get it to work on, so these problems concern
        // the keys the file itself gives.
        for (const auto& item : root.items())
            if (!HasField(GraphFields(), item.key()))
                problems_.Add(FieldLabel(item.key()) + ": not a field of a graph file (its fields: " +
                              JoinFieldNames(GraphFields()) + ")");
        // Literal children become channels of the file first: --set and every check see them so.
        ExpandLiteralChildren(root, problems_);
        // Must come before ReadChannels: channels are made from the values in the JSON, and a
        // setting applied later would reach none of them.
        ApplySettings(root, context_.settings, problems_);
        ReadChannels(root);
        // The parser collected these before any entry existed. They wait until now because their
        // labels come from the entries.
        ReportDuplicates();
        CheckPicturePaths();
        // Linking starts when every channel has been read, so names_ is complete and a channel may
        // name one that stands further down the file.
        for (std::size_t i = 0; i < entries_.size(); ++i) LinkChildren(i);
        for (std::size_t i = 0; i < entries_.size(); ++i) LinkNamingFields(i);
        for (std::size_t i = 0; i < entries_.size(); ++i) LinkOwnFields(i);
        for (const Entry& e : entries_) {
            if (!e.instance || e.hostType) continue;
            factory_->CheckAddress(*e.instance, e.typeName, e.label);
            const UdpType* udp = FindUdpType(e.typeName);
            // If all readers are optional the list stays empty, and RunCommand takes an empty list
            // as no reason to end the run early.
            if (udp && !udp->sends && !e.optional) graph_->listeners.push_back(e.instance);
        }
        factory_->CheckSharedPorts();
        ReadRun(root);
        ReadDefaults(root);
        // The worst-case count is defined only for a graph without loops, so a failed path check
        // skips the weighing. The weighings add warnings, never problems, and WeighDatagrams needs
        // the rate that ReadDefaults has just set.
        if (CheckPaths()) {
            WeighFrames();
            WeighDatagrams();
        }
        // One problem from any step refuses the whole graph. It then stays in graph_ and is
        // destroyed, channels included, together with the Loader.
        if (problems_.Any()) return nullptr;
        return std::move(graph_);
    }

private:
    // ---- Channels ----

    void ReadChannels(const Json& root) {
        // A missing list is a problem, an empty one is not.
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

    // An entry is kept even when its name or type is bad. A channel "a" of unknown type still
    // enters names_, with a null instance, so a parent that lists "a" does not get a misleading
    // "no channel named" on top of the real problem.
    void ReadChannel(const Json& definition, std::size_t index) {
        Entry entry;
        entry.index = index;
        entry.label = "channels[" + std::to_string(index) + "]";
        entry.definition = &definition;
        if (!definition.is_object()) {
            problems_.Add(entry.label, "a channel is an object with \"name\" and \"type\", not " + Describe(definition));
            return;
        }
        // Goes first because it replaces the label: with a usable name, the problems of the type
        // and the fields then say `channel "a"` instead of `channels[3]`.
        bool named = ReadName(definition, entry);
        if (ReadType(definition, entry)) {
            CheckFields(definition, entry);
            FieldReader fields(definition, entry.label, problems_);
            // Also reached when the name was refused: the graph is lost by then, but the problems
            // of this channel's fields still come out in the same attempt.
            entry.instance = factory_->Create(entry.hostType, entry.typeName, entry.name, fields);
            if (!entry.hostType) ReadOptional(entry, fields);
        }
        // Must precede the push_back: entries_.size() is the position this entry is about to take,
        // and the move afterwards empties the entry.
        if (named) names_.emplace(entry.name, entries_.size());
        entries_.push_back(std::move(entry));
    }

    // A plug-in's "optional": only a reader takes it.
    void ReadOptional(Entry& entry, FieldReader& fields) {
        const std::optional<bool> optional = fields.Flag("optional");
        if (!optional) return;
        // The kind of channel is checked before the value matters, so even "optional": false is
        // refused on a channel that is no reader.
        const UdpType* udp = FindUdpType(entry.typeName);
        if (!udp || udp->sends)
            problems_.Add(fields.Where("optional"), "only a reader (Portcatch, Harkport) may be optional: the run ends "
                                                    "early only when its readers cannot listen");
        entry.optional = *optional;
    }

    // Returns true only for a usable name that no earlier channel has, and only then sets
    // entry.name. A false result keeps the entry out of names_, so nothing can link to it.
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
        // The first holder keeps the name. With "a" at places 0 and 3, links to "a" reach the
        // first, and the further problems of the second appear under `channels[3] (a second "a")`.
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

    // Sets typeName as soon as there is a text, and returns true only when that type can be made.
    // A host type wins over a plug-in of the same name, because the registry is asked first.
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
        // The first reason that applies is the one given: a plug-in of this name that failed to
        // load explains more than a folder without libraries, and that more than a similar
        // spelling. Without a catalogue only the last two cases are possible.
        if (const std::string* failure = context_.plugins ? context_.plugins->LoadFailure(entry.typeName) : nullptr)
            what += "; its plug-in did not load: " + *failure;
        else if (context_.plugins && context_.plugins->FolderHoldsNoLibrary())
            what += "; the plug-in folder " + Quoted(context_.plugins->Folder()) + " holds no plug-in library (no " +
                    PluginFileExtension() + " file), so only the host types are known: " + KnownTypes();
        else if (std::string closest = ClosestName(entry.typeName, KnownTypeNames()); !closest.empty())
            what += " (did you mean " + Quoted(closest) + "?); known types: " + KnownTypes() + SearchedFolder();
        else
            what += "; known types: " + KnownTypes() + SearchedFolder();
        problems_.Add(where, what);
        return false;
    }

    // Where the plug-ins were looked for, and which of them could not be used.
    std::string SearchedFolder() const {
        // No catalogue means no folder was searched, so the message simply ends after the known
        // types.
        if (!context_.plugins) return {};
        std::string text = "; plug-ins searched for in " + Quoted(context_.plugins->Folder());
        const std::vector<std::string>& failed = context_.plugins->FailedFiles();
        for (std::size_t i = 0; i < failed.size(); ++i)
            text += (i == 0 ? ", where these did not load: " : ", ") + failed[i];
        return text;
    }

    // Host types first, then plug-ins. The suggestion and the printed list both draw on this, so a
    // suggested name is one that the list shows.
    std::vector<std::string> KnownTypeNames() const {
        std::vector<std::string> names;
        for (const HostType& t : HostTypes()) names.emplace_back(t.name);
        if (context_.plugins)
            for (const PluginModule* m : context_.plugins->All()) names.emplace_back(m->GetType()->typeName);
        return names;
    }

    std::string KnownTypes() const {
        std::string out;
        for (const std::string& name : KnownTypeNames()) out += (out.empty() ? "" : ", ") + name;
        return out;
    }

    // Needs a known type, since the fields allowed are the common ones plus those of the host
    // type, or plus one list shared by all plug-ins. A channel of unknown type therefore gets no
    // problems about its fields.
    void CheckFields(const Json& definition, const Entry& entry) {
        const std::vector<FieldSchema>& own = entry.hostType ? entry.hostType->fields : PluginFields();
        for (const auto& item : definition.items()) {
            if (HasField(CommonFields(), item.key()) || HasField(own, item.key())) continue;
            problems_.Add(entry.label + ", " + FieldLabel(item.key()),
                          "a " + entry.typeName + " channel has no such field (its fields: " +
                              JoinFieldNames(CommonFields()) + ", " + JoinFieldNames(own) + ")");
        }
    }

    // Keys given twice, named where a reader of the file finds them.
    void ReportDuplicates() {
        for (const DuplicateKey& d : duplicates_) {
            const auto& path = d.path;
            // A step of the path is a text for a key of an object and a number for a place in a
            // list; key and index give null for a step of the other kind. Neither checks the
            // length, so the callers test path.size() or path.empty() first.
            auto key = [&path](std::size_t i) { return std::get_if<std::string>(&path[i]); };
            auto index = [&path](std::size_t i) { return std::get_if<std::size_t>(&path[i]); };
            std::string where;
            if (path.empty()) {
                where = FieldLabel(d.key);
            } else if (path.size() >= 2 && key(0) && *key(0) == "channels" && index(1)) {
                where = ChannelLabel(*index(1));
                // The length tells how deep the key lies. Path {channels, 2} is a field of the
                // channel itself, and {channels, 2, children} is one of its slots. Anything deeper
                // is named by the channel's field it lies in: a second "to" under {channels, 2,
                // routes, 0} reads as "to" within "routes".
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

    // The label of the channel at `index` of the file's list. The entries keep the file's order.
    std::string ChannelLabel(std::size_t index) const {
        // The binary search relies on ReadChannels adding entries in rising index. It may land on
        // the next entry when the wanted one does not exist: with entries of index 0 and 2, asking
        // for 1 finds 2, and the equality test then falls back to `channels[1]`.
        auto found = std::lower_bound(entries_.begin(), entries_.end(), index,
                                      [](const Entry& e, std::size_t i) { return e.index < i; });
        if (found != entries_.end() && found->index == index) return found->label;
        return "channels[" + std::to_string(index) + "]";
    }

    // Needs the channels made, since the graph's pictures are added while that happens. An empty
    // text from the check means there is no problem with the path.
    void CheckPicturePaths() {
        PicturePathCheck check(context_.graphFile);
        for (const Graph::PictureFile& p : graph_->pictures) {
            std::string problem = check.Problem(p.path);
            if (!problem.empty()) problems_.Add("channel " + Quoted(p.channelName) + ", " + FieldLabel("png"), problem);
        }
    }

    // ---- Children ----

    void LinkChildren(std::size_t index) {
        Entry& entry = entries_[index];
        if (!entry.instance) return;
        auto it = entry.definition->find("children");
        if (it == entry.definition->end()) return;
        // The two kinds write their children differently: a plug-in's are an object keyed by slot
        // number, a host type's are a list.
        if (!entry.hostType) {
            LinkSlots(index, *it);
        } else if (HasField(entry.hostType->fields, "children")) {
            LinkList(index, *it);
        }  // the host's data channels have no children; CheckFields has reported the field
    }

    // The fields of a host type that name channels (Trace's tags, numbers and strings, Drain's
    // arrived): linked at the slot the registry gives, so the host's type checks apply as to
    // children. The channel reads or writes them, never evaluates them.
    void LinkNamingFields(std::size_t index) {
        Entry& entry = entries_[index];
        if (!entry.instance || !entry.hostType) return;
        for (const FieldSchema& field : entry.hostType->fields) {
            // A negative slot marks a field that names no channel, such as a plain value.
            if (field.slot < 0) continue;
            auto it = entry.definition->find(field.name);
            if (it == entry.definition->end()) continue;
            std::string where = entry.label + ", " + FieldLabel(field.name);
            // With `evaluated` false these links add no edge, so a channel that only reads another
            // cannot make an evaluation loop. The empty last text lets a list at an ordinary slot
            // get the general wrong-value problem.
            LinkNames(index, field.slot, host::IsRepeatingSlot(*entry.instance, field.slot), *it, where, false, "");
        }
    }

    // What a host type links through its own registry entry (Route's table).
    void LinkOwnFields(std::size_t index) {
        Entry& entry = entries_[index];
        if (!entry.instance || !entry.hostType || !entry.hostType->link) return;
        EntryLinker linker(*this, index);
        entry.hostType->link(linker);
    }

    // What a host type's own link function sees of the Loader: one entry, and ways to link and to
    // report. Its links go through the same Loader::Link as all others, so names, link checks and
    // edges are treated alike. It refers to the Loader and lives only for the call in
    // LinkOwnFields.
    class EntryLinker : public FieldLinker {
    public:
        EntryLinker(Loader& loader, std::size_t index) : loader_(loader), index_(index) {}
        // This and Channel dereference without a test: LinkOwnFields makes a linker only for an
        // entry with an instance, and an instance exists only where the definition was set.
        const Json& Definition() const override { return *loader_.entries_[index_].definition; }
        A3d_Channel& Channel() const override { return *loader_.entries_[index_].instance; }
        // The caller must say truthfully whether the channel evaluates what it links, because
        // `evaluated` alone decides whether the loop, depth and cost checks see this link.
        A3d_Channel* Link(std::int32_t slot, const Json& name, const std::string& where, bool evaluated) override {
            if (!name.is_string()) {
                loader_.problems_.Add(where, "must be a channel name, not " + Describe(name));
                return nullptr;
            }
            return loader_.Link(index_, slot, name.get_ref<const std::string&>(), where, evaluated);
        }
        void Problem(const std::string& where, const std::string& what) override { loader_.problems_.Add(where, what); }
        // Goes to the graph's warnings and past the problem list, since anything in that list
        // would refuse the graph.
        void Warning(const std::string& where, const std::string& what) override {
            loader_.graph_->warnings.push_back(CutLine(loader_.problems_.Source() + ": " + where + ": warning: " + what));
        }
        std::string Where(const std::string& field) const override {
            return loader_.entries_[index_].label + ", " + FieldLabel(field);
        }

    private:
        Loader& loader_;
        std::size_t index_;
    };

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
            std::int32_t slot = SlotNumber(key);
            if (slot < 0) {
                problems_.Add(where, "not a slot number");
                continue;
            }
            // The channel's own answer on whether the slot repeats decides below whether a list of
            // names is acceptable.
            std::optional<SlotInfo> info = factory_->Slot(*entry.instance, slot);
            if (!info) {
                problems_.Add(where, entry.typeName + " has no slot " + std::to_string(slot) +
                                         factory_->SlotRange(*entry.instance));
                continue;
            }
            // Each child of a plug-in counts as evaluated, so a cycle through plug-in children is
            // reported as a loop.
            LinkNames(index, slot, info->repeating, item.value(), where, true,
                      "a list given to an ordinary slot: slot " + std::to_string(slot) + " (" + Quoted(info->description) +
                          ") takes one channel name");
        }
    }

    // The one channel name, or for a repeating slot the list of names, that `value` gives for
    // `slot` (one name stands for a list of one). `listRefused`: the problem with a list for an
    // ordinary slot, when it is not just a wrong value.
    void LinkNames(std::size_t index, std::int32_t slot, bool repeating, const Json& value, const std::string& where,
                   bool evaluated, const std::string& listRefused) {
        // For a repeating slot, "a" links one channel, ["a", "b"] links two in that order, and []
        // links none without a problem.
        if (value.is_string()) {
            Link(index, slot, value.get_ref<const std::string&>(), where, evaluated);
        } else if (value.is_array() && repeating) {
            for (std::size_t n = 0; n < value.size(); ++n) {
                // The place goes into the problem's text, as in `[1]` for the second name; the
                // good names around a bad one are still linked.
                std::string at = where + " [" + std::to_string(n) + "]";
                if (!value[n].is_string())
                    problems_.Add(at, "must be a channel name, not " + Describe(value[n]));
                else
                    Link(index, slot, value[n].get_ref<const std::string&>(), at, evaluated);
            }
        } else if (value.is_array() && !listRefused.empty()) {
            problems_.Add(where, listRefused);
        } else {
            problems_.Add(where, std::string("must be a channel name") + (repeating ? " or a list of them" : "") +
                                     ", not " + Describe(value));
        }
    }

    // A host type's children: a list, linked by its registry entry's rule.
    void LinkList(std::size_t index, const Json& children) {
        Entry& entry = entries_[index];
        const ChildRule& rule = entry.hostType->children;
        if (!children.is_array()) {
            problems_.Add(entry.label + ", " + FieldLabel("children"),
                          "must be a list of channel names, not " + Describe(children));
            return;
        }
        // Both bounds are inclusive. A wrong count links none of the list, so no problems about
        // single names follow.
        if (children.size() < rule.least || children.size() > rule.most) {
            problems_.Add(entry.label + ", " + FieldLabel("children"), rule.wrongCount);
            return;
        }
        for (std::size_t n = 0; n < children.size(); ++n) {
            std::string where = entry.label + ", children [" + std::to_string(n) + "]";
            if (!children[n].is_string()) {
                problems_.Add(where, "must be a channel name, not " + Describe(children[n]));
                continue;
            }
            // With slotEach, ["a", "b"] goes to slots 0 and 1; otherwise each child goes to slot
            // 0, in list order. An item refused above still uses up its number, so the children
            // after it keep their slots.
            std::int32_t slot = rule.slotEach ? static_cast<std::int32_t>(n) : 0;
            Link(index, slot, children[n].get_ref<const std::string&>(), where, rule.evaluates);
        }
    }

    // Links the channel called `childName` at `slot` of the entry at `parentIndex`. `evaluated`:
    // whether the parent evaluates what it is linked to there (a plug-in's children, a
    // Sequence's), as opposed to reading or writing it.
    // The child, or null when it was not linked.
    A3d_Channel* Link(std::size_t parentIndex, std::int32_t slot, const std::string& childName, const std::string& where,
                      bool evaluated) {
        // A reference into entries_ is valid here because nothing is added to that list once
        // linking has begun.
        Entry& parent = entries_[parentIndex];
        auto found = names_.find(childName);
        if (found == names_.end()) {
            problems_.Add(where, "no channel named " + Quoted(childName));
            return nullptr;
        }
        A3d_Channel* child = entries_[found->second].instance;
        if (!child) return nullptr;  // its own problem is reported already
        if (!factory_->Link(*parent.instance, parent.typeName, slot, *child, childName, where)) return nullptr;
        // Comes after the factory has accepted the link, so the path checks see the graph as it is
        // really linked. The edge holds the position in entries_, not the channel.
        if (evaluated) parent.evaluates.push_back(found->second);
        return child;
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
            // The two lists grow together, so the nth of one belongs to the nth of the other. A
            // channel that could not be made is left out quietly, its problem being on record.
            if (A3d_Channel* c = entries_[found->second].instance) {
                graph_->run.push_back(c);
                runEntries_.push_back(found->second);
            }
        }
    }

    void ReadDefaults(const Json& root) {
        if (auto it = root.find("frames"); it != root.end()) {
            std::int64_t frames = 0;
            // The lower bound of 0 makes the cast to unsigned below exact; the upper bound is the
            // largest signed number, which is ample for a count of frames.
            if (ReadInteger(*it, FieldLabel("frames"), 0, std::numeric_limits<std::int64_t>::max(), problems_, frames))
                graph_->frames = static_cast<std::uint64_t>(frames);
        }
        // A rate of 0 passes, meaning as fast as possible. A refused rate leaves the graph's rate
        // unset.
        if (auto it = root.find("rate"); it != root.end()) {
            if (!it->is_number())
                problems_.Add(FieldLabel("rate"), "must be a number of frames per second, 0 or more");
            else if (std::string problem = RateProblem(it->get<double>()); !problem.empty())
                problems_.Add(FieldLabel("rate"), problem);
            else
                graph_->rate = it->get<double>();
        }
        // Only checked, not kept: nothing of the description reaches the graph.
        if (auto it = root.find("description"); it != root.end() && !it->is_string())
            problems_.Add(FieldLabel("description"), "must be a text, not " + Describe(*it));
    }

    // ---- Evaluation paths ----

    // True when the graph's evaluations have no loop and no chain too deep.
    bool CheckPaths() {
        // Node n is entries_[n], entries without an instance included, so the node numbers in the
        // findings can be used as positions directly.
        std::vector<std::vector<std::size_t>> evaluates;
        evaluates.reserve(entries_.size());
        for (const Entry& e : entries_) evaluates.push_back(e.evaluates);
        const std::vector<EvaluationFinding> findings = CheckEvaluationPaths(evaluates, maxEvaluationDepth);
        for (const EvaluationFinding& f : findings) {
            std::string where = entries_[f.node].label + ", " + FieldLabel("children");
            if (f.kind == EvaluationFinding::Kind::TooDeep) {
                problems_.Add(where, "evaluations nest more than " + std::to_string(maxEvaluationDepth) + " channels deep");
                continue;
            }
            std::string loop;
            // A loop of two reads "a -> b -> a". None of the names is empty, since a channel in a
            // loop was linked as a child, and that goes by name.
            for (std::size_t n : f.loop) loop += (loop.empty() ? "" : " -> ") + entries_[n].name;
            // A loop through 50 channels shows its first 20 and then the total, so that a cut list
            // is not taken for the whole loop.
            if (f.loopLength > maxLoopNamed) loop += " -> ... (a loop through " + std::to_string(f.loopLength) + " channels)";
            problems_.Add(where, "evaluation loop " + loop + "; a channel cannot evaluate itself");
        }
        return findings.empty();
    }

    // A warning for each channel of the run list whose evaluation may take more evaluations
    // than a frame can: Drains within Drains multiply their max.
    void WeighFrames() {
        std::vector<std::vector<std::size_t>> evaluates;
        std::vector<double> repeats;
        for (const Entry& e : entries_) {
            evaluates.push_back(e.evaluates);
            // Channels without a repeat rule count as one pass. A Drain with max 100 over a Drain
            // with max 100 over one plain channel gives 1 for the plain one, 1 + 100 * 1 = 101 for
            // the inner Drain and 1 + 100 * 101 = 10101 for the outer. Such products grow fast,
            // hence double.
            repeats.push_back(e.instance && e.hostType && e.hostType->repeats ? e.hostType->repeats(*e.instance) : 1.0);
        }
        const std::vector<double> worst = WorstEvaluations(evaluates, repeats);
        std::vector<char> warned(entries_.size(), 0);
        // n serves as the place in the file's run list too. The two differ only if ReadRun skipped
        // an item, and then a problem refuses the graph and its warnings with it.
        for (std::size_t n = 0; n < runEntries_.size(); ++n) {
            const std::size_t e = runEntries_[n];
            // Each channel is judged by itself, not added to the others of the run list, and one
            // that is listed several times is warned about once.
            if (worst[e] <= maxEvaluationsPerFrame || warned[e]) continue;
            warned[e] = 1;
            graph_->warnings.push_back(CutLine(
                problems_.Source() + ": " + FieldLabel("run") + " [" + std::to_string(n) + "]: warning: one frame may " +
                "evaluate " + Quoted(entries_[e].name) + " and the channels it evaluates " + CountText(worst[e]) +
                " times (a Drain evaluates its child up to its max times, and Drains within Drains multiply), more "
                "than " + CountText(maxEvaluationsPerFrame) + "; such a frame may never end in practice, and a stop "
                "(Ctrl-C) ends it at its next evaluation; lower a Drain's max"));
        }
    }

    // A warning for each channel whose worst datagram may take longer than a frame: a Route's
    // table of long patterns with wildcards, matched against every message of a bundle.
    void WeighDatagrams() {
        std::vector<bool> walked(entries_.size(), false);  // evaluated, however deep, by a Bundlesieve
        for (const Entry& e : entries_) {
            if (e.hostType || e.typeName != bundleWalkerType) continue;
            // A walk with its own stack, so a deep chain costs no call depth. The mark in `walked`
            // also stops a channel reached by several paths, or from several starting points, from
            // being expanded twice.
            std::vector<std::size_t> open(e.evaluates);
            while (!open.empty()) {
                const std::size_t n = open.back();
                open.pop_back();
                if (walked[n]) continue;
                walked[n] = true;
                open.insert(open.end(), entries_[n].evaluates.begin(), entries_[n].evaluates.end());
            }
        }
        // A rate of 0 has no frame length to compare with, so the default of 60 takes its place,
        // which makes a frame about 16.7 ms. Only the graph's own rate is known here, not one from
        // the command line.
        const double rate = graph_->rate.value_or(defaultRate) > 0.0 ? graph_->rate.value_or(defaultRate) : defaultRate;
        const double frameMs = 1000.0 / rate;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            if (!e.instance || !e.hostType || !e.hostType->worstSteps) continue;
            // A channel under a bundle walker is measured against a whole bundle of messages, any
            // other against a single message.
            const std::size_t characters = walked[i] ? maxBundleAddressCharacters : maxAddressCharacters;
            const std::size_t messages = walked[i] ? maxBundleMessages : 1;
            // Steps times nanoseconds per step, divided by 1e6, gives milliseconds: 30,000,000 ns
            // is 30 ms, which is too long for a 20 ms frame at 50 frames a second.
            const double ms = e.hostType->worstSteps(*e.instance, characters, messages) * matcherNanosecondsPerStep / 1e6;
            if (ms <= frameMs) continue;
            // snprintf cuts the text to this size, so an enormous figure shortens the warning
            // instead of overrunning the buffer.
            char figures[96];
            std::snprintf(figures, sizeof figures, "about %.0f ms, more than a frame (%.1f ms at %g frames a second)", ms,
                          frameMs, rate);
            graph_->warnings.push_back(CutLine(
                problems_.Source() + ": " + e.label + ": warning: matching the addresses of one datagram " +
                (walked[i] ? "(a bundle's messages, " + std::to_string(maxBundleAddressCharacters) + " address characters at most)"
                           : "(" + std::to_string(maxAddressCharacters) + " address characters at most)") +
                " against every route may take " + figures +
                "; a pattern's wildcards cost in proportion to its length after the first of them, so fewer or shorter "
                "patterns, or wildcards later in them, keep it within a frame"));
        }
    }

    static std::string CountText(double count) {
        // Below 1e15 a double holds whole numbers exactly and the conversion fits a long long; a
        // far larger value would not fit, and converting it is undefined. So 10101 prints in full
        // and 1e18 as "1e+18".
        if (count < 1e15) return std::to_string(static_cast<long long>(count));
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", count);
        return text;
    }

    // Held by reference: the context must outlive the Loader.
    const LoadContext& context_;
    ProblemList problems_;
    // Made by Load, not by the constructor, and moved out only on success.
    std::unique_ptr<Graph> graph_;
    // Optional because it needs the graph, which Load makes first. Declared after graph_, so it is
    // destroyed before it.
    std::optional<ChannelFactory> factory_;
    // In rising order of index, which ChannelLabel's search depends on.
    std::vector<Entry> entries_;
    // The entries of the run list, in its order.
    std::vector<std::size_t> runEntries_;
    // From each usable name to its first holder's position in entries_.
    std::map<std::string, std::size_t> names_;
    std::vector<DuplicateKey> duplicates_;
};

}  // namespace

std::unique_ptr<Graph> LoadGraph(std::string_view text, const LoadContext& context, std::vector<std::string>& problems) {
    try {
        // The Loader is a temporary, so the entries and their pointers into the JSON end with this
        // statement and only the graph leaves it. If something throws, unwinding destroys the
        // half-built graph before the handler runs.
        return Loader(context, problems).Load(text);
    } catch (const std::exception& e) {
        // Nothing above throws by design; a throw here is a loader fault, reported as a problem
        // rather than a crash.
        problems.push_back(context.source + ": cannot load the graph: " + e.what());
        return nullptr;
    }
}

// Each way the read can go wrong adds one problem that begins with the path, and returns null
// without parsing anything.
std::unique_ptr<Graph> LoadGraphFile(const std::string& path, const LoadContext& context,
                                     std::vector<std::string>& problems) {
    auto refuse = [&](const std::string& why) {
        problems.push_back(CutLine(path + ": cannot read: " + why));
        return nullptr;
    };
    std::vector<char> text;
    char error[256] = "";
    switch (file_platform::ReadWholeFile(path.c_str(), maxGraphFileSize, text, error, sizeof error)) {
        case file_platform::FileRead::read: break;
        case file_platform::FileRead::failed: return refuse(error);
        case file_platform::FileRead::folder: return refuse("it is a folder, not a graph file");
        case file_platform::FileRead::notAFile:
            return refuse("it is not a regular file (a device, a FIFO or a socket has no end to wait for)");
        case file_platform::FileRead::tooLarge:
            // The shift turns bytes into megabytes: 67108864 >> 20 is 64.
            return refuse("larger than " + std::to_string(maxGraphFileSize >> 20) + " MB");
    }
    // A copy, as the caller's context is const. The path becomes the source that heads each
    // problem line, and the file that the picture path check is given.
    LoadContext withSource = context;
    withSource.source = path;
    withSource.graphFile = path;
    // The view carries its length, so the bytes need no terminating null. It points into `text`,
    // which lives until LoadGraph has returned.
    return LoadGraph(std::string_view(text.data(), text.size()), withSource, problems);
}

}  // namespace channelhost
