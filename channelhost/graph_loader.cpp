#include "channelhost/graph_loader.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "channelhost/address_match.h"
#include "channelhost/json_text.h"
#include "host/data_channels.h"

namespace channelhost {

namespace {

using Json = nlohmann::ordered_json;

// A graph file larger than this is refused before it is read.
constexpr std::uintmax_t maxGraphFileSize = 64u * 1024u * 1024u;
// A Drain's bound: far above any queue's worth of small datagrams, low enough that one frame
// stays a frame.
constexpr std::int64_t maxDrainEvaluations = 1000000;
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

enum class Kind { Plugin, Value, Text, Buffer, Vector, Matrix, Texture, Trace, Sequence, If, Drain, Match, Scale };

struct HostType {
    const char* name;
    Kind kind;
    // The fields a channel of this type may have beyond the common ones.
    std::vector<const char*> fields;
};

const std::vector<HostType>& HostTypes() {
    static const std::vector<HostType> types = {
        {"Value", Kind::Value, {"value", "step", "wrap", "until"}},
        {"Text", Kind::Text, {"text"}},
        {"Buffer", Kind::Buffer, {"hex"}},
        {"Value Vector", Kind::Vector, {"vector"}},
        {"Matrix", Kind::Matrix, {"matrix"}},
        {"Texture", Kind::Texture, {"width", "height", "png"}},
        {"Trace", Kind::Trace, {"children", "changes"}},
        {"Sequence", Kind::Sequence, {"children"}},
        {"If", Kind::If, {"children"}},
        {"Drain", Kind::Drain, {"children", "max"}},
        {"Match", Kind::Match, {"children", "pattern"}},
        {"Scale", Kind::Scale, {"children", "times", "plus"}},
    };
    return types;
}

const std::vector<const char*> commonFields = {"name", "type", "oncePerFrame", "comment"};
const std::vector<const char*> pluginFields = {"children"};
const std::vector<const char*> graphFields = {"channels", "run", "frames", "rate", "description"};

bool HasControlCharacters(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// A text of the file as a problem line quotes it as JSON writes a string, so that every
// problem stays one line and a quoted name ends where it seems to.
std::string Quoted(const std::string& text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

std::string JoinNames(const std::vector<const char*>& names) {
    std::string out;
    for (const char* n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

// How a JSON value is called in a problem line.
std::string Describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return value.get<bool>() ? "true" : "false";
        case Json::value_t::string: return "a text";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";
        default: return "something else";
    }
}

// One channel entry of the file, as the loader goes through it.
struct Entry {
    std::string label;  // `channel "NAME"`, or `channels[N]` while it has no usable name
    std::string name;
    Kind kind = Kind::Plugin;
    std::string typeName;
    const Json* definition = nullptr;
    A3d_Channel* instance = nullptr;  // null when it could not be made
    std::vector<std::size_t> evaluates;  // entries this channel may evaluate
};

class Loader {
public:
    Loader(const LoadContext& context, std::vector<std::string>& problems)
        : context_(context), problems_(problems), firstProblem_(problems.size()) {}

    std::unique_ptr<Graph> Load(std::string_view text) {
        if (int line = LineOfDeepNesting(text)) {
            Problem("lists and objects nest more than " + std::to_string(maxJsonNesting) + " levels deep (line " +
                    std::to_string(line) + ")");
            return nullptr;
        }
        Json root;
        try {
            root = Json::parse(text.begin(), text.end());
        } catch (const Json::exception& e) {
            std::string what = e.what();
            // Drop the library's "[json.exception.parse_error.101] " tag; the rest reads well.
            if (std::size_t tag = what.find("] "); tag != std::string::npos && what.front() == '[')
                what.erase(0, tag + 2);
            // The parser's other refusal is a number too large for a double.
            Problem((dynamic_cast<const Json::out_of_range*>(&e) ? "JSON number out of range: " : "JSON syntax error: ") + what);
            return nullptr;
        }
        if (!root.is_object()) {
            Problem("a graph file is a JSON object with \"channels\" and \"run\", not " + Describe(root));
            return nullptr;
        }
        graph_ = std::make_unique<Graph>();
        for (const auto& item : root.items())
            if (!Contains(graphFields, item.key()))
                Problem(Field(item.key()) + ": not a field of a graph file (its fields: " + JoinNames(graphFields) + ")");
        ReadChannels(root);
        for (std::size_t i = 0; i < entries_.size(); ++i) LinkChildren(i);
        ReadRun(root);
        ReadDefaults(root);
        CheckEvaluationPaths();
        if (problems_.size() > firstProblem_) return nullptr;
        return std::move(graph_);
    }

private:
    static bool Contains(const std::vector<const char*>& names, const std::string& name) {
        for (const char* n : names)
            if (name == n) return true;
        return false;
    }

    static std::string Field(const std::string& field) { return "field " + Quoted(field); }

    void Problem(const std::string& what) { problems_.push_back(context_.source + ": " + what); }
    void Problem(const std::string& where, const std::string& what) { Problem(where + ": " + what); }

    // ---- Channels ----

    void ReadChannels(const Json& root) {
        auto it = root.find("channels");
        if (it == root.end()) {
            Problem(Field("channels") + ": missing; list the graph's channels there");
            return;
        }
        if (!it->is_array()) {
            Problem(Field("channels") + ": must be a list of channel objects, not " + Describe(*it));
            return;
        }
        for (std::size_t i = 0; i < it->size(); ++i) ReadChannel((*it)[i], i);
    }

    void ReadChannel(const Json& definition, std::size_t index) {
        Entry entry;
        entry.label = "channels[" + std::to_string(index) + "]";
        entry.definition = &definition;
        if (!definition.is_object()) {
            Problem(entry.label, "a channel is an object with \"name\" and \"type\", not " + Describe(definition));
            return;
        }
        bool named = ReadName(definition, entry);
        if (!ReadType(definition, entry)) {
            if (named) names_.emplace(entry.name, entries_.size());
            entries_.push_back(std::move(entry));
            return;
        }
        CheckFields(definition, entry);
        entry.instance = Create(definition, entry);
        if (entry.instance) {
            entry.instance->SetChannelName(entry.name.c_str());
            if (auto once = ReadFlag(definition, entry, "oncePerFrame")) entry.instance->SetOncePerFrame(*once);
        }
        if (named) names_.emplace(entry.name, entries_.size());
        entries_.push_back(std::move(entry));
    }

    bool ReadName(const Json& definition, Entry& entry) {
        auto it = definition.find("name");
        if (it == definition.end()) {
            Problem(entry.label + ", " + Field("name"), "missing");
            return false;
        }
        if (!it->is_string()) {
            Problem(entry.label + ", " + Field("name"), "must be a text, not " + Describe(*it));
            return false;
        }
        const std::string& name = it->get_ref<const std::string&>();
        if (name.empty()) {
            Problem(entry.label + ", " + Field("name"), "must not be empty");
            return false;
        }
        if (HasControlCharacters(name)) {
            Problem(entry.label + ", " + Field("name"), "must not hold control characters");
            return false;
        }
        if (auto seen = names_.find(name); seen != names_.end()) {
            Problem("channel " + Quoted(name) + ", " + Field("name"),
                    "duplicate name; " + entries_[seen->second].label + " is already called so");
            entry.label = entry.label + " (a second " + Quoted(name) + ")";
            return false;
        }
        entry.name = name;
        entry.label = "channel " + Quoted(name);
        return true;
    }

    bool ReadType(const Json& definition, Entry& entry) {
        auto it = definition.find("type");
        if (it == definition.end()) {
            Problem(entry.label + ", " + Field("type"), "missing");
            return false;
        }
        if (!it->is_string()) {
            Problem(entry.label + ", " + Field("type"), "must be a text, not " + Describe(*it));
            return false;
        }
        entry.typeName = it->get<std::string>();
        for (const HostType& t : HostTypes()) {
            if (entry.typeName == t.name) {
                entry.kind = t.kind;
                return true;
            }
        }
        if (context_.plugins && context_.plugins->Find(entry.typeName)) {
            entry.kind = Kind::Plugin;
            return true;
        }
        std::string what = "unknown type " + Quoted(entry.typeName);
        if (const std::string* failure = context_.plugins ? context_.plugins->LoadFailure(entry.typeName) : nullptr)
            what += "; its plug-in did not load: " + *failure;
        else
            what += "; known types: " + KnownTypes();
        Problem(entry.label + ", " + Field("type"), what);
        return false;
    }

    std::string KnownTypes() const {
        std::string out;
        for (const HostType& t : HostTypes()) out += (out.empty() ? "" : ", ") + std::string(t.name);
        if (context_.plugins)
            for (const PluginModule* m : context_.plugins->All()) out += ", " + std::string(m->GetType()->typeName);
        return out;
    }

    const std::vector<const char*>& OwnFields(Kind kind) const {
        for (const HostType& t : HostTypes())
            if (t.kind == kind) return t.fields;
        return pluginFields;
    }

    void CheckFields(const Json& definition, const Entry& entry) {
        const std::vector<const char*>& own = OwnFields(entry.kind);
        for (const auto& item : definition.items()) {
            if (Contains(commonFields, item.key()) || Contains(own, item.key())) continue;
            std::vector<const char*> all = commonFields;
            all.insert(all.end(), own.begin(), own.end());
            Problem(entry.label + ", " + Field(item.key()),
                    "a " + entry.typeName + " channel has no such field (its fields: " + JoinNames(all) + ")");
        }
    }

    // ---- Field values ----

    std::string Where(const Entry& entry, const char* field) const { return entry.label + ", " + Field(field); }

    std::optional<bool> ReadFlag(const Json& definition, const Entry& entry, const char* field) {
        auto it = definition.find(field);
        if (it == definition.end()) return std::nullopt;
        if (!it->is_boolean()) {
            Problem(Where(entry, field), "must be true or false, not " + Describe(*it));
            return std::nullopt;
        }
        return it->get<bool>();
    }

    bool ToFloat(const Json& value, const std::string& where, float& out) {
        if (!value.is_number()) {
            Problem(where, "must be a number, not " + Describe(value));
            return false;
        }
        double d = value.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
            Problem(where, "is out of the range of a float");
            return false;
        }
        out = static_cast<float>(d);
        return true;
    }

    bool ReadFloat(const Json& definition, const Entry& entry, const char* field, float& out) {
        auto it = definition.find(field);
        if (it == definition.end()) return true;
        return ToFloat(*it, Where(entry, field), out);
    }

    bool ReadFloats(const Json& definition, const Entry& entry, const char* field, float* out, std::size_t count) {
        auto it = definition.find(field);
        if (it == definition.end()) return true;
        if (!it->is_array() || it->size() != count) {
            Problem(Where(entry, field), "must be a list of " + std::to_string(count) + " numbers, not " +
                                             (it->is_array() ? "a list of " + std::to_string(it->size())
                                                             : Describe(*it)));
            return false;
        }
        bool ok = true;
        for (std::size_t i = 0; i < count; ++i)
            ok = ToFloat((*it)[i], Where(entry, field) + " [" + std::to_string(i) + "]", out[i]) && ok;
        return ok;
    }

    bool ReadInteger(const Json& value, const std::string& where, std::int64_t low, std::int64_t high,
                     std::int64_t& out) {
        bool whole = value.is_number_integer();
        std::int64_t n = 0;
        if (whole && value.is_number_unsigned()) {
            std::uint64_t u = value.get<std::uint64_t>();
            whole = u <= static_cast<std::uint64_t>(high);
            n = static_cast<std::int64_t>(u);
        } else if (whole) {
            n = value.get<std::int64_t>();
        }
        if (!whole || n < low || n > high) {
            Problem(where, "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                               (value.is_number() ? "" : ", not " + Describe(value)));
            return false;
        }
        out = n;
        return true;
    }

    // "2F676F00", with blanks allowed between bytes.
    bool ReadHex(const Json& value, const std::string& where, std::vector<std::uint8_t>& out) {
        if (!value.is_string()) {
            Problem(where, "must be a text of hex digits, not " + Describe(value));
            return false;
        }
        const std::string& text = value.get_ref<const std::string&>();
        int pending = -1;
        for (char c : text) {
            if (c == ' ' && pending < 0) continue;
            int digit = (c >= '0' && c <= '9') ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
            if (digit < 0) {
                Problem(where, "must hold hex digits two per byte, blanks between bytes allowed");
                return false;
            }
            if (pending < 0) {
                pending = digit;
            } else {
                out.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
                pending = -1;
            }
        }
        if (pending >= 0) {
            Problem(where, "has an odd number of hex digits");
            return false;
        }
        return true;
    }

    // ---- Construction ----

    A3d_Channel* Create(const Json& definition, const Entry& entry) {
        switch (entry.kind) {
            case Kind::Plugin: return CreatePlugin(entry);
            case Kind::Value: return CreateValue(definition, entry);
            case Kind::Text: return CreateText(definition, entry);
            case Kind::Buffer: {
                std::vector<std::uint8_t> bytes;
                if (auto it = definition.find("hex"); it != definition.end()) ReadHex(*it, Where(entry, "hex"), bytes);
                auto* c = new A3d_BufferChannel();
                c->SetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
                return graph_->Add(entry.name, c);
            }
            case Kind::Vector: {
                float v[3] = {0, 0, 0};
                ReadFloats(definition, entry, "vector", v, 3);
                auto* c = new A3d_VectorChannel();
                c->SetVector({v[0], v[1], v[2]});
                return graph_->Add(entry.name, c);
            }
            case Kind::Matrix: {
                A3d_Matrix m{};
                ReadFloats(definition, entry, "matrix", m.m, 16);
                auto* c = new A3d_MatrixChannel();
                c->SetMatrix(m);
                return graph_->Add(entry.name, c);
            }
            case Kind::Texture: return CreateTexture(definition, entry);
            case Kind::Trace: {
                bool changes = ReadFlag(definition, entry, "changes").value_or(false);
                static NullOutput discard;
                TraceOutput& out = context_.traceOutput ? *context_.traceOutput : discard;
                return graph_->Add(entry.name, new Trace(out, changes));
            }
            case Kind::Sequence: return graph_->Add(entry.name, new Sequence());
            case Kind::If: return graph_->Add(entry.name, new If());
            case Kind::Drain: return CreateDrain(definition, entry);
            case Kind::Match: return CreateMatch(definition, entry);
            case Kind::Scale: {
                float times = 1.0f;
                float plus = 0.0f;
                ReadFloat(definition, entry, "times", times);
                ReadFloat(definition, entry, "plus", plus);
                return graph_->Add(entry.name, new Scale(times, plus));
            }
        }
        return nullptr;
    }

    struct NullOutput : TraceOutput {
        void WriteLine(const char*, std::size_t) override {}
    };

    A3d_Channel* CreatePlugin(const Entry& entry) {
        const PluginModule* module = context_.plugins->Find(entry.typeName);
        A3d_Channel* instance = module->CreateInstance();
        if (!instance) {
            Problem(Where(entry, "type"), "the " + entry.typeName + " plug-in's InitDLL gave no instance");
            return nullptr;
        }
        return graph_->Add(entry.name, instance);
    }

    A3d_Channel* CreateValue(const Json& definition, const Entry& entry) {
        float value = 0.0f;
        Graph::Stepper stepper{nullptr, 0.0f, 0.0f, std::nullopt};
        ReadFloat(definition, entry, "value", value);
        bool stepping = definition.contains("step") || definition.contains("wrap") || definition.contains("until");
        ReadFloat(definition, entry, "step", stepper.step);
        if (ReadFloat(definition, entry, "wrap", stepper.wrap) && stepper.wrap < 0.0f) {
            Problem(Where(entry, "wrap"), "must not be negative");
            stepper.wrap = 0.0f;
        }
        if (definition.contains("until")) {
            float until = 0.0f;
            if (definition.contains("wrap"))
                Problem(Where(entry, "until"), "a stepping Value either wraps or stops, it cannot do both");
            else if (ReadFloat(definition, entry, "until", until))
                stepper.until = until;
        }
        auto* c = new A3d_ValueChannel(value);
        graph_->Add(entry.name, c);
        stepper.channel = c;
        if (stepping) graph_->steppers.push_back(stepper);
        return c;
    }

    A3d_Channel* CreateText(const Json& definition, const Entry& entry) {
        auto* c = new A3d_TextChannel();
        graph_->Add(entry.name, c);
        auto it = definition.find("text");
        if (it == definition.end() || it->is_null()) return c;
        if (!it->is_string()) {
            Problem(Where(entry, "text"), "must be a text or null, not " + Describe(*it));
            return c;
        }
        const std::string& text = it->get_ref<const std::string&>();
        if (text.find('\0') != std::string::npos) {
            Problem(Where(entry, "text"), "must not hold a zero character");
            return c;
        }
        c->SetText(text.c_str());
        return c;
    }

    A3d_Channel* CreateDrain(const Json& definition, const Entry& entry) {
        std::int64_t max = Drain::defaultMax;
        if (auto it = definition.find("max"); it != definition.end())
            ReadInteger(*it, Where(entry, "max"), 1, maxDrainEvaluations, max);
        return graph_->Add(entry.name, new Drain(static_cast<std::int32_t>(max)));
    }

    A3d_Channel* CreateMatch(const Json& definition, const Entry& entry) {
        std::string pattern;
        auto it = definition.find("pattern");
        if (it == definition.end()) {
            Problem(Where(entry, "pattern"), "missing; a Match needs the OSC address pattern to match, such as \"/1/fader*\"");
        } else if (!it->is_string()) {
            Problem(Where(entry, "pattern"), "must be an OSC address pattern text, not " + Describe(*it));
        } else if (std::string problem = AddressPatternProblem(it->get_ref<const std::string&>()); !problem.empty()) {
            Problem(Where(entry, "pattern"), "not an address pattern: " + problem);
        } else {
            pattern = it->get<std::string>();
        }
        return graph_->Add(entry.name, new Match(pattern));
    }

    A3d_Channel* CreateTexture(const Json& definition, const Entry& entry) {
        auto* c = new A3d_TextureChannel();
        graph_->Add(entry.name, c);
        std::int64_t size[2] = {0, 0};
        const char* fields[2] = {"width", "height"};
        bool ok = true;
        for (int i = 0; i < 2; ++i) {
            auto it = definition.find(fields[i]);
            if (it == definition.end()) {
                Problem(Where(entry, fields[i]), "missing; a Texture needs its width and height in pixels");
                ok = false;
            } else {
                ok = ReadInteger(*it, Where(entry, fields[i]), 1, maxTextureSide, size[i]) && ok;
            }
        }
        if (ok && texturePixels_ + size[0] * size[1] > maxTexturePixels) {
            Problem(entry.label, "the graph's Textures would hold more than " + std::to_string(maxTexturePixels) +
                                     " pixels together");
            ok = false;
        }
        if (ok) {
            texturePixels_ += size[0] * size[1];
            c->CreateTexture(static_cast<std::int32_t>(size[0]), static_cast<std::int32_t>(size[1]));
        }
        if (auto it = definition.find("png"); it != definition.end()) {
            if (!it->is_string() || it->get_ref<const std::string&>().empty())
                Problem(Where(entry, "png"), "must be the path of the PNG file to write, not " + Describe(*it));
            else if (HasControlCharacters(it->get_ref<const std::string&>()))
                Problem(Where(entry, "png"), "must not hold control characters");
            else
                graph_->pictures.push_back({entry.name, c, it->get<std::string>()});
        }
        return c;
    }

    // ---- Children ----

    void LinkChildren(std::size_t index) {
        Entry& entry = entries_[index];
        if (!entry.instance) return;
        auto it = entry.definition->find("children");
        if (it == entry.definition->end()) return;
        const Json& children = *it;
        if (entry.kind == Kind::Plugin) {
            LinkSlots(index, children);
        } else if (entry.kind == Kind::Trace || entry.kind == Kind::Sequence || entry.kind == Kind::If ||
                   entry.kind == Kind::Drain || entry.kind == Kind::Match || entry.kind == Kind::Scale) {
            LinkList(index, children);
        }  // the host's data channels have no children; CheckFields has reported the field
    }

    // A plug-in's children: slot number to a channel name, or to a list for a repeating slot.
    void LinkSlots(std::size_t index, const Json& children) {
        Entry& entry = entries_[index];
        if (!children.is_object()) {
            Problem(Where(entry, "children"),
                    "must be an object from slot number to channel name, not " + Describe(children));
            return;
        }
        for (const auto& item : children.items()) {
            const std::string& key = item.key();
            std::string where = entry.label + ", children " + Quoted(key);
            std::int32_t slot = ParseSlot(key);
            if (slot < 0) {
                Problem(where, "not a slot number");
                continue;
            }
            const ChildCreation* definition = entry.instance->GetSlotDefinition(slot);
            if (!definition) {
                Problem(where, entry.typeName + " has no slot " + std::to_string(slot) + SlotRange(*entry.instance));
                continue;
            }
            bool repeating = entry.instance->IsRepeatingSlot(slot);
            const Json& value = item.value();
            if (value.is_string()) {
                Link(index, slot, value.get_ref<const std::string&>(), where);
            } else if (value.is_array() && repeating) {
                for (std::size_t n = 0; n < value.size(); ++n) {
                    std::string at = where + " [" + std::to_string(n) + "]";
                    if (!value[n].is_string())
                        Problem(at, "must be a channel name, not " + Describe(value[n]));
                    else
                        Link(index, slot, value[n].get_ref<const std::string&>(), at);
                }
            } else if (value.is_array()) {
                Problem(where, "a list given to an ordinary slot: slot " + std::to_string(slot) + " (" +
                                   Quoted(definition->description) + ") takes one channel name");
            } else {
                Problem(where, std::string("must be a channel name") + (repeating ? " or a list of them" : "") +
                                   ", not " + Describe(value));
            }
        }
    }

    static std::string SlotRange(const A3d_Channel& channel) {
        std::int32_t count = channel.GetSlotCount();
        if (count == 0) return "; it has no slots";
        return "; its slots are 0 to " + std::to_string(count - 1);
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

    // Trace, Sequence, If, Drain, Match and Scale: a list, linked in order (If's three entries go
    // to its three slots; Drain, Match and Scale take one).
    void LinkList(std::size_t index, const Json& children) {
        Entry& entry = entries_[index];
        if (!children.is_array()) {
            Problem(Where(entry, "children"), "must be a list of channel names, not " + Describe(children));
            return;
        }
        if (entry.kind == Kind::If && (children.size() < 2 || children.size() > 3)) {
            Problem(Where(entry, "children"), "an If takes two or three children: the condition, what runs when it "
                                              "is not zero, and optionally what runs when it is zero");
            return;
        }
        if ((entry.kind == Kind::Drain || entry.kind == Kind::Match || entry.kind == Kind::Scale) &&
            children.size() != 1) {
            Problem(Where(entry, "children"), entry.kind == Kind::Match
                                                  ? "a Match takes one child: the Text holding the address"
                                                  : "a " + entry.typeName + " takes one child: the value channel it evaluates");
            return;
        }
        for (std::size_t n = 0; n < children.size(); ++n) {
            std::string where = entry.label + ", children [" + std::to_string(n) + "]";
            if (!children[n].is_string()) {
                Problem(where, "must be a channel name, not " + Describe(children[n]));
                continue;
            }
            std::int32_t slot = entry.kind == Kind::If ? static_cast<std::int32_t>(n) : 0;
            Link(index, slot, children[n].get_ref<const std::string&>(), where);
        }
    }

    void Link(std::size_t parentIndex, std::int32_t slot, const std::string& childName, const std::string& where) {
        Entry& parent = entries_[parentIndex];
        auto found = names_.find(childName);
        if (found == names_.end()) {
            Problem(where, "no channel named " + Quoted(childName));
            return;
        }
        A3d_Channel* child = entries_[found->second].instance;
        if (!child) return;  // its own problem is reported already
        switch (parent.instance->LinkChild(slot, child)) {
            case LinkResult::Linked:
                if (parent.kind != Kind::Trace) parent.evaluates.push_back(found->second);
                return;
            case LinkResult::TypeNotAccepted: {
                const ChildCreation* d = parent.instance->GetSlotDefinition(slot);
                ChannelType childType = child->GetChannelType();
                Problem(where, "slot " + std::to_string(slot) + " (" + Quoted(d->description) + ") accepts " +
                                   d->childType.typeName + ", not " + Quoted(childName) + " of type " +
                                   childType.typeName);
                return;
            }
            case LinkResult::SlotOccupied: {
                A3d_Channel* holder = parent.instance->GetChildFromLinkPosition(slot, 0);
                Problem(where, "slot " + std::to_string(slot) + " already holds " +
                                   Quoted(holder ? holder->GetChannelName() : "?"));
                return;
            }
            case LinkResult::NoSuchSlot:
                Problem(where, parent.typeName + " has no slot " + std::to_string(slot) + SlotRange(*parent.instance));
                return;
            case LinkResult::NullChild: return;
        }
    }

    // ---- Run list and defaults ----

    void ReadRun(const Json& root) {
        auto it = root.find("run");
        if (it == root.end()) {
            Problem(Field("run") + ": missing; list the channels to evaluate each frame");
            return;
        }
        if (!it->is_array()) {
            Problem(Field("run") + ": must be a list of channel names, not " + Describe(*it));
            return;
        }
        for (std::size_t n = 0; n < it->size(); ++n) {
            std::string where = Field("run") + " [" + std::to_string(n) + "]";
            const Json& name = (*it)[n];
            if (!name.is_string()) {
                Problem(where, "must be a channel name, not " + Describe(name));
                continue;
            }
            auto found = names_.find(name.get_ref<const std::string&>());
            if (found == names_.end()) {
                Problem(where, "no channel named " + Quoted(name.get<std::string>()));
                continue;
            }
            if (A3d_Channel* c = entries_[found->second].instance) graph_->run.push_back(c);
        }
    }

    void ReadDefaults(const Json& root) {
        if (auto it = root.find("frames"); it != root.end()) {
            std::int64_t frames = 0;
            if (ReadInteger(*it, Field("frames"), 0, std::numeric_limits<std::int64_t>::max(), frames))
                graph_->frames = static_cast<std::uint64_t>(frames);
        }
        if (auto it = root.find("rate"); it != root.end()) {
            if (!it->is_number() || !(it->get<double>() >= 0.0) || !std::isfinite(it->get<double>()))
                Problem(Field("rate"), "must be a number of frames per second, 0 or more");
            else
                graph_->rate = it->get<double>();
        }
        if (auto it = root.find("description"); it != root.end() && !it->is_string())
            Problem(Field("description"), "must be a text, not " + Describe(*it));
    }

    // ---- Evaluation paths ----

    // A channel that evaluates itself, directly or through others, would recurse without end,
    // and a very deep chain would exhaust the stack: both are refused. Trace links do not count,
    // a Trace only reads its children. Iterative, since the file decides how deep it goes.
    void CheckEvaluationPaths() {
        enum : char { unseen, onPath, done };
        std::vector<char> state(entries_.size(), unseen);
        std::vector<int> depth(entries_.size(), 1);
        bool tooDeepReported = false;
        struct Frame {
            std::size_t node;
            std::size_t next;
        };
        std::vector<Frame> path;
        for (std::size_t start = 0; start < entries_.size(); ++start) {
            if (state[start] != unseen) continue;
            path.push_back({start, 0});
            state[start] = onPath;
            while (!path.empty()) {
                Frame& top = path.back();
                const std::vector<std::size_t>& next = entries_[top.node].evaluates;
                if (top.next < next.size()) {
                    std::size_t child = next[top.next++];
                    if (state[child] == unseen) {
                        state[child] = onPath;
                        path.push_back({child, 0});
                    } else if (state[child] == onPath) {
                        ReportLoop(path, child);
                    } else {
                        depth[top.node] = std::max(depth[top.node], depth[child] + 1);
                    }
                    continue;
                }
                std::size_t finished = top.node;
                state[finished] = done;
                path.pop_back();
                if (!path.empty()) depth[path.back().node] = std::max(depth[path.back().node], depth[finished] + 1);
                if (depth[finished] > maxEvaluationDepth && !tooDeepReported) {
                    tooDeepReported = true;
                    Problem(entries_[finished].label + ", " + Field("children"),
                            "evaluations nest more than " + std::to_string(maxEvaluationDepth) + " channels deep");
                }
            }
        }
    }

    template <typename Path>
    void ReportLoop(const Path& path, std::size_t child) {
        std::string loop;
        bool in = false;
        for (const auto& frame : path) {
            if (frame.node == child) in = true;
            if (in) loop += entries_[frame.node].name + " -> ";
        }
        loop += entries_[child].name;
        Problem(entries_[child].label + ", " + Field("children"),
                "evaluation loop " + loop + "; a channel cannot evaluate itself");
    }

    const LoadContext& context_;
    std::vector<std::string>& problems_;
    std::size_t firstProblem_;
    std::unique_ptr<Graph> graph_;
    std::vector<Entry> entries_;
    std::map<std::string, std::size_t> names_;
    std::int64_t texturePixels_ = 0;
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
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        problems.push_back(path + ": cannot read: it is a folder, not a graph file");
        return nullptr;
    }
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > maxGraphFileSize) {
        problems.push_back(path + ": cannot read: larger than " + std::to_string(maxGraphFileSize >> 20) + " MB");
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problems.push_back(path + ": cannot read: " + std::strerror(errno));
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        problems.push_back(path + ": cannot read: " + std::strerror(errno));
        return nullptr;
    }
    LoadContext withSource = context;
    withSource.source = path;
    return LoadGraph(text.str(), withSource, problems);
}

}  // namespace channelhost
