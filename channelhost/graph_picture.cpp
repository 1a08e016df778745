#include "channelhost/graph_picture.h"

#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "channelhost/host_types/registry.h"
#include "channelhost/literal_children.h"
#include "channelhost/plugin_slots.h"
#include "channelhost/text_format.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"

namespace channelhost {

namespace {

// A DOT string: in quotes, quotes and backslashes escaped, a line break as DOT's \n, and every
// other control character as channelhost prints any plug-in's text (\u001b): a type name or a
// slot's words holding an ESC sequence never reach the terminal as it is.
std::string DotString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        for (char c : Printable(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start))) {
            if (c == '"' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
        if (end == std::string::npos) break;
        out.append("\\n");
        start = end + 1;
    }
    out.push_back('"');
    return out;
}

// A node's label: its `centered` lines, then its `left` lines left-justified (DOT ends such a
// line with \l).
std::string NodeLabel(const std::vector<std::string>& centered, const std::vector<std::string>& left) {
    std::string joined;
    for (std::size_t i = 0; i < centered.size(); ++i) joined += (i ? "\n" : "") + centered[i];
    std::string out = DotString(joined);
    out.pop_back();  // its closing quote
    if (!left.empty()) out += "\\n";
    for (const std::string& line : left) {
        const std::string quoted = DotString(line);
        out += quoted.substr(1, quoted.size() - 2) + "\\l";
    }
    return out + "\"";
}

bool Begins(const char* text, const char* word) { return std::strncmp(text, word, std::strlen(word)) == 0; }

std::string TypeNameOf(const A3d_Channel& channel) {
    const ChannelType type = const_cast<A3d_Channel&>(channel).GetChannelType();
    return std::string(type.typeName, strnlen(type.typeName, sizeof type.typeName));
}

// The longest text a data channel's value shows of itself; the rest is cut with "...".
constexpr std::size_t maxShownLength = 24;

std::string Cut(std::string text) {
    if (text.size() <= maxShownLength) return text;
    std::size_t end = maxShownLength;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
    return text.substr(0, end) + "...";
}

// What a data channel holds, as a trace line shows it, cut to fit a node; empty for a channel
// that works rather than holds.
std::string ValueOf(A3d_Channel& channel) {
    const GUID type = channel.GetChannelType().typeGuid;
    std::string out;
    if (type == valueTypeGuid) {
        AppendNumber(out, A3d_As<Aco_FloatChannel>(&channel)->Aco_FloatChannel::GetFloat());
    } else if (type == textTypeGuid) {
        const char* text = A3d_As<A3d_TextChannel>(&channel)->GetText();
        if (!text) return "no text";
        AppendJsonString(out, text);
    } else if (type == bufferTypeGuid) {
        const A3d_BufferChannel* buffer = A3d_As<A3d_BufferChannel>(&channel);
        const auto size = static_cast<std::size_t>(buffer->GetSize());
        if (size == 0) return "empty";
        AppendHex(out, buffer->GetData(), size < maxShownLength / 2 ? size : maxShownLength / 2);
        if (size > maxShownLength / 2) out += "...";
        return out + " (" + std::to_string(size) + " bytes)";
    } else if (type == vectorTypeGuid) {
        const A3d_Vector v = A3d_As<A3d_VectorChannel>(&channel)->GetVector();
        out = "(";
        for (float f : {v.x, v.y, v.z}) {
            if (out.size() > 1) out += ", ";
            AppendNumber(out, f);
        }
        out += ")";
    } else if (type == textureTypeGuid) {
        const D3DSURFACE_DESC d = A3d_As<A3d_TextureChannel>(&channel)->GetLevelDesc(0);
        return std::to_string(d.Width) + " x " + std::to_string(d.Height);
    } else {
        return "";  // a Matrix's sixteen numbers do not fit a node
    }
    return Cut(out);
}

// How a link is drawn: the slot's words, and whether it is data read, data written, or a
// channel evaluated.
struct Link {
    enum Kind { read, written, evaluated } kind;
    std::string label;
};

// A plug-in's slot: its number and its own words, the direction its "IN " or "OUT " says; a
// channel that works is evaluated there whatever the words say.
Link PluginLink(const ChildCreation* definition, std::int32_t slot, bool works) {
    const char* description = definition ? definition->description : "";
    const bool in = Begins(description, "IN ");
    const bool out = Begins(description, "OUT ");
    std::string words = in ? description + 3 : out ? description + 4 : description;
    std::string label = std::to_string(slot) + (words.empty() ? "" : " " + words);
    if (works) return {Link::evaluated, label};
    return {out ? Link::written : Link::read, label};
}

// A host type's slot, named as the file names it: by its field ("address", "arrived"), by its
// place among the children ("condition", "handler"; a Sequence's by their turn), or by the
// slot's own words (a Route's "/1/fader1" and "then /1/fader1"). A data channel there is read
// unless the words say "OUT ", anything that works is evaluated.
Link HostLink(const HostType& type, const ChildCreation* definition, std::int32_t slot, std::int32_t n,
              std::int32_t count, bool works) {
    const char* description = definition ? definition->description : "";
    std::string label;
    for (const FieldSchema& f : type.fields)
        if (f.slot == slot) label = f.name;
    const FieldSchema* children = nullptr;
    for (const FieldSchema& f : type.fields)
        if (std::strcmp(f.name, "children") == 0) children = &f;
    if (label.empty() && children) {
        const std::int32_t place = type.children.slotEach ? slot : (slot == 0 ? n : -1);
        if (place >= 0 && children->note) {
            // "condition, then, else": the name of this place.
            std::string names = children->note;
            for (std::int32_t i = 0; i < place && names.find(", ") != std::string::npos; ++i) names.erase(0, names.find(", ") + 2);
            label = names.substr(0, names.find(", "));
        } else if (place >= 0 && type.children.evaluates && count > 1) {
            label = std::to_string(n + 1);
        }
    }
    const bool out = Begins(description, "OUT ");
    bool named = false;  // a field that names channels: read or written, never evaluated
    for (const FieldSchema& f : type.fields) named = named || f.slot == slot;
    const bool child = children && !named && (type.children.slotEach || slot == 0);
    if (label.empty() && !child) label = out ? description + 4 : description;
    // A Trace reads its children, a Sequence evaluates them; a Route evaluates its "then" and
    // "after" and writes its targets.
    const bool evaluates = child ? type.children.evaluates : !named && !out;
    if (works && evaluates) return {Link::evaluated, label};
    return {out ? Link::written : Link::read, label};
}

// The mode a Value linked at a plug-in's mode slot stands for: "6 (buffer)".
std::map<const A3d_Channel*, std::string> ModeNames(const Graph& graph) {
    std::map<const A3d_Channel*, std::string> names;
    for (const Graph::Channel& c : graph.Channels()) {
        const std::string type = TypeNameOf(*c.instance);
        for (std::int32_t slot = 0; slot < host::GetSlotCount(*c.instance); ++slot) {
            const ModeSlot* mode = FindModeSlot(type, slot);
            const A3d_Channel* child = mode ? c.instance->GetChildFromLinkPosition(slot, 0) : nullptr;
            if (!child || const_cast<A3d_Channel*>(child)->GetChannelType().typeGuid != valueTypeGuid) continue;
            const float value = A3d_As<Aco_FloatChannel>(const_cast<A3d_Channel*>(child))->Aco_FloatChannel::GetFloat();
            // The channel takes its mode truncated toward zero.
            if (value > -1.0f && value < static_cast<float>(mode->count)) names[child] = mode->names[static_cast<std::size_t>(value)];
        }
    }
    return names;
}

}  // namespace

std::string GraphDot(const Graph& graph, const std::string& title) {
    std::map<const A3d_Channel*, std::vector<std::size_t>> runOrder;
    for (std::size_t i = 0; i < graph.run.size(); ++i) runOrder[graph.run[i]].push_back(i + 1);
    const std::map<const A3d_Channel*, std::string> modes = ModeNames(graph);

    // Every link, and who touches each data channel.
    struct Drawn {
        A3d_Channel* parent;
        A3d_Channel* child;
        Link link;
        bool literal;  // the child is the value the file gave this slot (literal_children.h)
    };
    std::vector<Drawn> links;
    std::map<const A3d_Channel*, int> touches;
    for (const Graph::Channel& c : graph.Channels()) {
        A3d_Channel& parent = *c.instance;
        const HostType* hostType = FindHostType(TypeNameOf(parent));
        for (std::int32_t slot = 0; slot < host::GetSlotCount(parent); ++slot) {
            const ChildCreation* definition = host::GetSlotDefinition(parent, slot);
            const std::int32_t count = host::GetLinkCount(parent, slot);
            const bool repeating = host::IsRepeatingSlot(parent, slot);
            for (std::int32_t n = 0; n < count; ++n) {
                A3d_Channel* child = parent.GetChildFromLinkPosition(slot, n);
                if (!child) continue;
                const bool works = host::GetSlotCount(*child) > 0;
                const Link link = hostType ? HostLink(*hostType, definition, slot, n, count, works)
                                           : PluginLink(definition, slot, works);
                const bool literal = !hostType && !works &&
                                     IsLiteralName(child->GetChannelName(), c.name, slot, repeating ? n : -1);
                links.push_back({&parent, child, link, literal});
                ++touches[child];
            }
        }
    }
    // A value the file gave one plug-in's slot, which nothing else touches, is a line of that
    // plug-in's box ("1 local port: 8000"), not a node of its own; a data channel that one
    // channel only reads stands beside it.
    std::map<const A3d_Channel*, std::vector<std::string>> lines;
    std::map<const A3d_Channel*, bool> folded;
    std::string beside;
    for (const Drawn& d : links) {
        if (d.link.kind != Link::read || touches[d.child] != 1) continue;
        const std::string childName = d.child->GetChannelName();
        if (d.literal) {
            std::string value = ValueOf(*d.child);
            if (auto mode = modes.find(d.child); mode != modes.end()) value += " (" + mode->second + ")";
            lines[d.parent].push_back(d.link.label + ": " + value);
            folded[d.child] = true;
        } else if (host::GetSlotCount(*d.child) == 0) {
            beside += "  { rank=same; " + DotString(d.parent->GetChannelName()) + "; " + DotString(childName) + "; }\n";
        }
    }

    std::string out = "digraph " + DotString(title) + " {\n";
    out += "  rankdir=TB;\n";
    out += "  graph [fontname=\"Helvetica\", fontsize=10, nodesep=0.2, ranksep=0.22, ordering=out, labelloc=b, "
           "labeljust=l, label=\"solid arrows: a channel evaluates another; dashed: data read or written, the way it "
           "flows\"];\n";
    out += "  node [fontname=\"Helvetica\", fontsize=10, margin=\"0.08,0.03\"];\n";
    out += "  edge [fontname=\"Helvetica\", fontsize=9];\n";
    for (const Graph::Channel& c : graph.Channels()) {
        if (folded.count(c.instance)) continue;
        std::vector<std::string> label{c.name, TypeNameOf(*c.instance)};
        // Channels with slots do work; those without hold data, shown with what they hold.
        const bool works = host::GetSlotCount(*c.instance) > 0;
        if (!works) {
            std::string value = ValueOf(*c.instance);
            if (auto mode = modes.find(c.instance); mode != modes.end()) value += " (" + mode->second + ")";
            if (!value.empty()) label.back() += " " + value;
        }
        std::string style;
        if (auto it = runOrder.find(c.instance); it != runOrder.end()) {
            std::string numbers;
            for (std::size_t n : it->second) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
            label.push_back("run " + numbers);
            style = ", penwidth=2";
        }
        auto own = lines.find(c.instance);
        out += "  " + DotString(c.name) + " [label=" + NodeLabel(label, own == lines.end() ? std::vector<std::string>{} : own->second) +
               ", shape=" + (works ? "box" : "ellipse") + style + "];\n";
    }
    out += beside;
    for (const Drawn& d : links) {
        if (folded.count(d.child)) continue;
        const std::string parentName = d.parent->GetChannelName();
        const std::string childName = d.child->GetChannelName();
        const bool towards = d.link.kind == Link::read;  // data flows from the child to the channel
        std::string attributes = "label=" + DotString(d.link.label);
        if (d.link.kind != Link::evaluated) attributes += ", style=dashed, color=\"#606060\"";
        out += "  " + (towards ? DotString(childName) + " -> " + DotString(parentName) : DotString(parentName) + " -> " + DotString(childName)) +
               " [" + attributes + "];\n";
    }
    out += "}\n";
    return out;
}

}  // namespace channelhost
