/*
 * Makes a graph's channels, links them and checks what can be known before a run. Create hands
 * each new channel to the graph, so the pointers returned here are borrowed. CheckAddress looks at
 * linked children and at the channel's name, so it comes after Create and the Link calls. It
 * gathers in readers_ the readers whose address the graph fixes, and CheckSharedPorts compares
 * them once all have been gathered. Failures go to problems_, while doubts that need not stop a
 * graph go to its warnings.
 */
#include "channelhost/channel_factory.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "channelhost/address_check.h"
#include "channelhost/udp_types.h"
#include "host/channel_ops.h"
#include "frame/conversions.h"
#include "host/data_channels.h"

namespace channelhost {

namespace {
// Where a graph's Traces write when nothing reads them (a graph that is only checked).
struct NullOutput : TraceOutput {
    // Drops the line.
    void WriteLine(const char*, std::size_t) override {}
};
}  // namespace

// The channel joins the graph before its name and oncePerFrame are set, so the graph owns it from
// then on. A failed creation adds nothing to the graph.
A3d_Channel* ChannelFactory::Create(const HostType* hostType, const std::string& typeName, const std::string& name,
                                    FieldReader& fields) {
    A3d_Channel* c = nullptr;
    if (hostType) {
        // Static, so that the reference handed to the channel's maker stays valid after this call
        // returns.
        static NullOutput discard;
        HostTypeInput input{name, fields, graph_, traceOutput_ ? *traceOutput_ : discard, texturePixels_};
        c = hostType->make(input);
    } else {
        c = CreatePlugin(typeName, fields);
    }
    if (!c) return nullptr;
    graph_.Add(name, c);
    c->SetChannelName(name.c_str());
    // Without the field the channel keeps the setting it was made with.
    if (auto once = fields.Flag("oncePerFrame")) host::SetOncePerFrame(*c, *once);
    return c;
}

// An instance is made only when the catalog has a module for the type. Without one, one problem is
// added at the "type" field and null goes back to Create.
A3d_Channel* ChannelFactory::CreatePlugin(const std::string& typeName, FieldReader& fields) {
    const PluginModule* module = plugins_ ? plugins_->Find(typeName) : nullptr;
    A3d_Channel* instance = module ? module->CreateInstance() : nullptr;
    // The module's own reason is preferred. An empty reason, or no module at all, falls through to
    // the general message.
    if (!instance && module && *module->CreationProblem())
        problems_.Add(fields.Where("type"), "the " + typeName + " plug-in " + module->Path() + ": " + module->CreationProblem());
    else if (!instance)
        problems_.Add(fields.Where("type"), "the " + typeName + " plug-in's InitDLL gave no instance");
    if (instance) CheckSlotNumbers(*instance, *module, typeName);
    return instance;
}

// The slots are checked on the first instance made of a type, and later instances of that type
// return early, so a graph with ten of them gets each warning once.
void ChannelFactory::CheckSlotNumbers(const A3d_Channel& instance, const PluginModule& module, const std::string& typeName) {
    for (const std::string& done : slotsChecked_)
        if (done == typeName) return;
    slotsChecked_.push_back(typeName);
    const std::string where = problems_.Source() + ": plug-in " + module.Path() + ": warning: ";
    const std::int32_t count = host::GetSlotCount(instance);
    for (std::int32_t slot = 0; slot < count; ++slot) {
        // With a count of 3 and no definition at 1, the warning names slot 1 and the loop goes on
        // to slot 2.
        const ChildCreation* d = host::GetSlotDefinition(instance, slot);
        if (!d)
            graph_.warnings.push_back(where + "the " + typeName + " channel defines no slot " + std::to_string(slot) +
                                      " but one after it: slot numbers run 0, 1, 2, ... without gaps");
        else if (d->childIndex != slot && d->childIndex != -1)
            graph_.warnings.push_back(where + "the " + typeName + " channel's slot " + std::to_string(slot) +
                                      " has childIndex " + std::to_string(d->childIndex) +
                                      ", which is neither its slot number nor -1 (a repeating slot)");
    }
}

// Both directions get the IP and port warnings; only types that do not send go on to be kept as
// readers. A type that is not UDP is left alone.
void ChannelFactory::CheckAddress(A3d_Channel& channel, const std::string& typeName, const std::string& label) {
    if (!FindUdpType(typeName)) return;
    auto warn = [&](std::int32_t slot, const std::string& warning) {
        if (!warning.empty())
            graph_.warnings.push_back(problems_.Source() + ": " + label + ", children \"" + std::to_string(slot) +
                                      "\": warning: " + warning);
    };
    // Only the host's own Text and Value: what other channels give is known at run time only.
    A3d_Channel* ip = channel.GetChildFromLinkPosition(udp::ipSlot, 0);
    if (ip && ip->GetChannelType().typeGuid == textTypeGuid)
        if (const char* text = A3d_As<A3d_TextChannel>(ip)->GetText()) warn(udp::ipSlot, IpWarning(text));
    A3d_Channel* port = channel.GetChildFromLinkPosition(udp::portSlot, 0);
    // The qualified call bypasses virtual dispatch: it runs the base class's own GetFloat,
    // whatever the channel overrides.
    if (port && port->GetChannelType().typeGuid == valueTypeGuid)
        warn(udp::portSlot, PortWarning(A3d_As<Aco_FloatChannel>(port)->Aco_FloatChannel::GetFloat()));

    // The lookup cannot be null here, since the first line of the method returned for unknown
    // types.
    if (FindUdpType(typeName)->sends) return;
    // What the first evaluation will bind, when the graph's own Text and Value say it.
    ReaderAddress reader{label, channel.GetChannelName(), port != nullptr, udp::defaultPort, "0.0.0.0"};
    if (port) {
        // A port computed by another channel cannot be compared beforehand, so this reader is left
        // out of the shared port check. The same goes for the IP below.
        if (port->GetChannelType().typeGuid != valueTypeGuid) return;
        reader.port = frame::LowUnsigned16(A3d_As<Aco_FloatChannel>(port)->Aco_FloatChannel::GetFloat());
    }
    if (ip) {
        if (ip->GetChannelType().typeGuid != textTypeGuid) return;
        // A null text leaves the reader on every local address.
        if (const char* text = A3d_As<A3d_TextChannel>(ip)->GetText()) reader.ip = text;
    }
    if (reader.port == 0) return;  // the system picks a free one
    readers_.push_back(std::move(reader));
}

// One pass in the order the readers were kept, so the later of two clashing readers gets the
// problem. Say one port has readers 0 on IP A, 1 on IP B and 2 on every address: 0 and 1 do not
// clash, and 2 is reported against 0. A further reader on B is reported against 1, the earlier of
// 1 and 2.
void ChannelFactory::CheckSharedPorts() {
    const std::string any = "0.0.0.0";
    // The readers so far on each port: the first of all, the first on every local address, and
    // the first on each IP. A reader shares its port with the first earlier one on its IP or on
    // every address, or, on every address itself, with the first earlier one at all.
    struct OnPort {
        // SIZE_MAX means none yet. It is larger than any index, so std::min below picks a real
        // reader over a missing one.
        std::size_t first = SIZE_MAX;
        std::size_t firstAny = SIZE_MAX;
        std::map<std::string, std::size_t> firstByIp;
    };
    std::map<std::uint16_t, OnPort> ports;
    for (std::size_t b = 0; b < readers_.size(); ++b) {
        const ReaderAddress& second = readers_[b];
        OnPort& on = ports[second.port];
        std::size_t a = SIZE_MAX;
        if (second.ip == any) {
            a = on.first;
        } else {
            auto sameIp = on.firstByIp.find(second.ip);
            a = std::min(on.firstAny, sameIp == on.firstByIp.end() ? SIZE_MAX : sameIp->second);
        }
        // Recorded after the lookup, or the reader would clash with itself. A reader that clashes
        // is recorded too.
        if (on.first == SIZE_MAX) on.first = b;
        if (second.ip == any && on.firstAny == SIZE_MAX) on.firstAny = b;
        // emplace leaves an existing entry alone, so the first reader on the IP stays.
        on.firstByIp.emplace(second.ip, b);
        if (a == SIZE_MAX) continue;
        const ReaderAddress& first = readers_[a];
        // The problem points at the port's link when there is one, otherwise at the channel, whose
        // port is then the default.
        const std::string where = second.label + (second.portLinked ? ", children \"" + std::to_string(udp::portSlot) + "\"" : "");
        problems_.Add(where, "listens on UDP port " + std::to_string(second.port) + (second.portLinked ? "" : " (the default)") +
                                 ", where " + Quoted(first.name) + " listens already; a port takes one reader, "
                                 "the second one's bind would fail (-10048) and it would hear nothing all run");
    }
}

std::optional<SlotInfo> ChannelFactory::Slot(const A3d_Channel& channel, std::int32_t slot) const {
    const ChildCreation* definition = host::GetSlotDefinition(channel, slot);
    if (!definition) return std::nullopt;
    return SlotInfo{host::IsRepeatingSlot(channel, slot), definition->description};
}

std::string ChannelFactory::SlotRange(const A3d_Channel& channel) const {
    std::int32_t count = host::GetSlotCount(channel);
    if (count == 0) return "; it has no slots";
    // Slots count from 0, so a count of 4 reads "0 to 3".
    return "; its slots are 0 to " + std::to_string(count - 1);
}

bool ChannelFactory::Link(A3d_Channel& parent, const std::string& parentType, std::int32_t slot, A3d_Channel& child,
                          const std::string& childName, const std::string& where) {
    switch (host::LinkChild(parent, slot, &child)) {
        case host::LinkResult::Linked: return true;
        case host::LinkResult::TypeNotAccepted: {
            // Read without a null test: a slot that does not exist has its own case, NoSuchSlot.
            const ChildCreation* d = host::GetSlotDefinition(parent, slot);
            ChannelType childType = child.GetChannelType();
            problems_.Add(where, "slot " + std::to_string(slot) + " (" + Quoted(d->description) + ") accepts " +
                                     d->childType.typeName + ", not " + Quoted(childName) + " of type " +
                                     childType.typeName);
            return false;
        }
        case host::LinkResult::SlotOccupied: {
            // The holder is looked up only to name it; "?" stands in when the host returns none.
            A3d_Channel* holder = parent.GetChildFromLinkPosition(slot, 0);
            problems_.Add(where, "slot " + std::to_string(slot) + " already holds " +
                                     Quoted(holder ? holder->GetChannelName() : "?"));
            return false;
        }
        case host::LinkResult::NoSuchSlot:
            problems_.Add(where, parentType + " has no slot " + std::to_string(slot) + SlotRange(parent));
            return false;
        // Adds no problem: `child` is a reference, so its address is not null.
        case host::LinkResult::NullChild: return false;
        case host::LinkResult::OutOfMemory:
            problems_.Add(where, "out of memory linking " + Quoted(childName) + " at slot " + std::to_string(slot));
            return false;
    }
    // Reached only by a result outside the cases above.
    return false;
}

}  // namespace channelhost
