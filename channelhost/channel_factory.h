#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "channelhost/graph.h"
#include "channelhost/host_types/registry.h"
#include "channelhost/host_types/trace.h"
#include "channelhost/json_fields.h"
#include "channelhost/plugin_catalog.h"

// Where the graph loader meets the host: it makes the channels a file names (a host type's
// through its registry entry, a plug-in's through InitDLL), asks them for their slots and links
// their children. The loader itself reads only JSON.
namespace channelhost {

struct SlotInfo {
    bool repeating;
    std::string description;
};

class ChannelFactory {
public:
    ChannelFactory(Graph& graph, const PluginCatalog* plugins, TraceOutput* traceOutput, ProblemList& problems)
        : graph_(graph), plugins_(plugins), traceOutput_(traceOutput), problems_(problems) {}

    // A new channel called `name`, of host type `hostType`, or of the plug-in type `typeName`
    // when that is null, owned by the graph; its fields are read through `fields`. Null when it
    // could not be made (a problem says why); a channel whose fields had problems is still made,
    // so that its links are checked too.
    A3d_Channel* Create(const HostType* hostType, const std::string& typeName, const std::string& name,
                        FieldReader& fields);

    // The slot `slot` of `channel`, or nothing when it has none of that number.
    std::optional<SlotInfo> Slot(const A3d_Channel& channel, std::int32_t slot) const;
    // "; its slots are 0 to N" or "; it has no slots".
    std::string SlotRange(const A3d_Channel& channel) const;

    // Links `child` at `slot` of `parent`. When the host refuses, one problem at `where` says
    // why; true when it was linked.
    bool Link(A3d_Channel& parent, const std::string& parentType, std::int32_t slot, A3d_Channel& child,
              const std::string& childName, const std::string& where);

    // For a UDP channel: a warning in the graph for each IP text and port Value linked to it
    // that the channel would not take as it seems (see address_check.h). A reader's address is
    // kept for CheckSharedPorts.
    void CheckAddress(A3d_Channel& channel, const std::string& typeName, const std::string& label);
    // A problem for each reader that would listen where one before it listens already: the
    // second bind of a port fails (-10048), and that reader hears nothing for the whole run.
    void CheckSharedPorts();

private:
    A3d_Channel* CreatePlugin(const std::string& typeName, FieldReader& fields);
    // Warnings, once per type, for slot definitions a host may read otherwise than the plug-in
    // meant: a gap in the slot numbers, a childIndex neither the slot's number nor -1.
    void CheckSlotNumbers(const A3d_Channel& instance, const PluginModule& module, const std::string& typeName);

    Graph& graph_;
    const PluginCatalog* plugins_;
    TraceOutput* traceOutput_;
    ProblemList& problems_;
    std::int64_t texturePixels_ = 0;
    // The readers whose port (and IP) the graph fixes, as their first evaluation will read them.
    struct ReaderAddress {
        std::string label;
        std::string name;
        bool portLinked;
        std::uint16_t port;
        std::string ip;  // "0.0.0.0" for every local address
    };
    std::vector<ReaderAddress> readers_;
    std::vector<std::string> slotsChecked_;
};

}  // namespace channelhost
