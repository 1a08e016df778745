#include "channelhost/graph_picture.h"

#include <map>
#include <vector>

#include "channelhost/text_format.h"
#include "host/channel_ops.h"

namespace channelhost {

namespace {

// A DOT string: in quotes, quotes and backslashes escaped, a line break as DOT's \n.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        if (c == '\n') {
            out.append("\\n");
            continue;
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

bool Begins(const std::string& text, const char* word) { return text.rfind(word, 0) == 0; }

}  // namespace

std::string GraphDot(const Graph& graph, const std::string& title) {
    std::map<const A3d_Channel*, std::vector<std::size_t>> runOrder;
    for (std::size_t i = 0; i < graph.run.size(); ++i) runOrder[graph.run[i]].push_back(i + 1);

    std::string out = "digraph " + Quoted(title) + " {\n";
    out += "  rankdir=LR;\n";
    out += "  node [fontname=\"Helvetica\", fontsize=11];\n";
    out += "  edge [fontname=\"Helvetica\", fontsize=9];\n";
    for (const Graph::Channel& c : graph.Channels()) {
        // A plug-in's type name and slot descriptions, escaped as every plug-in's text is printed.
        const std::string type = Printable(c.instance->GetChannelType().typeName);
        std::string label = c.name + "\n" + type;
        std::string style;
        if (auto it = runOrder.find(c.instance); it != runOrder.end()) {
            std::string numbers;
            for (std::size_t n : it->second) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
            label += "\nrun " + numbers;
            style = ", penwidth=2";
        }
        // Channels with slots do work; those without hold data.
        const char* shape = host::GetSlotCount(*c.instance) > 0 ? "box" : "ellipse";
        out += "  " + Quoted(c.name) + " [label=" + Quoted(label) + ", shape=" + shape + style + "];\n";
    }
    for (const Graph::Channel& c : graph.Channels()) {
        const A3d_Channel& parent = *c.instance;
        for (std::int32_t slot = 0; slot < host::GetSlotCount(parent); ++slot) {
            const ChildCreation* definition = host::GetSlotDefinition(parent, slot);
            const std::string description = definition ? definition->description : "";
            // A plug-in's "IN local port": the child is read; "OUT data": written. A host type's
            // slots say neither: a data channel there is read, any other is run.
            const bool saysIn = Begins(description, "IN ");
            const bool saysOut = Begins(description, "OUT ");
            std::string words = Printable(saysIn ? description.substr(3) : saysOut ? description.substr(4) : description);
            for (std::int32_t n = 0; n < host::GetLinkCount(parent, slot); ++n) {
                const A3d_Channel* child = parent.GetChildFromLinkPosition(slot, n);
                if (!child) continue;
                const bool in = saysIn || (!saysOut && host::GetSlotCount(*child) == 0);
                const std::string childName = child->GetChannelName();
                const std::string label = std::to_string(slot) + (words.empty() ? "" : " " + words);
                out += "  " + (in ? Quoted(childName) + " -> " + Quoted(c.name) : Quoted(c.name) + " -> " + Quoted(childName)) +
                       " [label=" + Quoted(label) + "];\n";
            }
        }
    }
    out += "}\n";
    return out;
}

}  // namespace channelhost
