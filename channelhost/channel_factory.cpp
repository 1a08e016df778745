#include "channelhost/channel_factory.h"

#include <vector>

#include "channelhost/address_check.h"
#include "channelhost/address_match.h"
#include "channelhost/graph_loader.h"
#include "channelhost/udp_types.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"

namespace channelhost {

namespace {
struct NullOutput : TraceOutput {
    void WriteLine(const char*, std::size_t) override {}
};
}  // namespace

A3d_Channel* ChannelFactory::Create(const HostTypeSchema* hostType, const std::string& typeName,
                                    const std::string& name, FieldReader& fields) {
    A3d_Channel* c = nullptr;
    switch (hostType ? hostType->kind : HostKind::Value) {
        case HostKind::Value: c = hostType ? CreateValue(fields) : CreatePlugin(typeName, fields); break;
        case HostKind::Text: c = CreateText(fields); break;
        case HostKind::Buffer: c = CreateBuffer(fields); break;
        case HostKind::Vector: {
            float v[3] = {0, 0, 0};
            fields.Floats("vector", v, 3);
            auto* vector = new host::VectorChannel();
            vector->SetVector({v[0], v[1], v[2]});
            c = vector;
            break;
        }
        case HostKind::Matrix: {
            A3d_Matrix m{};
            fields.Floats("matrix", m.m, 16);
            auto* matrix = new host::MatrixChannel();
            matrix->SetMatrix(m);
            c = matrix;
            break;
        }
        case HostKind::Texture: c = CreateTexture(name, fields); break;
        case HostKind::Trace: {
            bool changes = fields.Flag("changes").value_or(false);
            static NullOutput discard;
            c = new Trace(traceOutput_ ? *traceOutput_ : discard, changes);
            break;
        }
        case HostKind::Sequence: c = new Sequence(); break;
        case HostKind::Scale: {
            float factor = 1.0f;
            float offset = 0.0f;
            fields.Float("factor", factor);
            fields.Float("offset", offset);
            c = new Scale(factor, offset);
            break;
        }
        case HostKind::Drain: {
            std::int64_t max = Drain::defaultMax;
            if (const Json* bound = fields.Find("max"))
                ReadInteger(*bound, fields.Where("max"), 1, Drain::largestMax, problems_, max);
            c = new Drain(static_cast<std::int32_t>(max));
            break;
        }
        case HostKind::Match: c = CreateMatch(fields); break;
        case HostKind::If: {
            Condition test;
            if (const Json* text = fields.Find("test")) {
                std::string problem = "must be a comparison and a number, such as \"> 0\", not " + Describe(*text);
                std::optional<Condition> parsed;
                if (text->is_string()) parsed = Condition::Parse(text->get_ref<const std::string&>(), problem);
                if (parsed)
                    test = *parsed;
                else
                    problems_.Add(fields.Where("test"), problem);
            }
            c = new If(test);
            break;
        }
    }
    if (!c) return nullptr;
    graph_.Add(name, c);
    c->SetChannelName(name.c_str());
    if (auto once = fields.Flag("oncePerFrame")) host::SetOncePerFrame(*c, *once);
    return c;
}

A3d_Channel* ChannelFactory::CreatePlugin(const std::string& typeName, FieldReader& fields) {
    const PluginModule* module = plugins_ ? plugins_->Find(typeName) : nullptr;
    A3d_Channel* instance = module ? module->CreateInstance() : nullptr;
    if (!instance) problems_.Add(fields.Where("type"), "the " + typeName + " plug-in's InitDLL gave no instance");
    return instance;
}

A3d_Channel* ChannelFactory::CreateMatch(FieldReader& fields) {
    std::string pattern;
    const Json* text = fields.Find("pattern");
    if (!text) {
        problems_.Add(fields.Where("pattern"), "missing; a Match needs the OSC address pattern to match, such as \"/1/fader*\"");
    } else if (!text->is_string()) {
        problems_.Add(fields.Where("pattern"), "must be an OSC address pattern text, not " + Describe(*text));
    } else if (std::string problem = AddressPatternProblem(text->get_ref<const std::string&>()); !problem.empty()) {
        problems_.Add(fields.Where("pattern"), "not an address pattern: " + problem);
    } else {
        pattern = text->get<std::string>();
    }
    return new Match(pattern);
}

A3d_Channel* ChannelFactory::CreateValue(FieldReader& fields) {
    float value = 0.0f;
    Graph::Stepper stepper{nullptr, 0.0f, 0.0f, std::nullopt};
    fields.Float("value", value);
    bool stepping = fields.Has("step") || fields.Has("wrap") || fields.Has("until");
    fields.Float("step", stepper.step);
    if (fields.Float("wrap", stepper.wrap) && stepper.wrap < 0.0f) {
        problems_.Add(fields.Where("wrap"), "must not be negative");
        stepper.wrap = 0.0f;
    }
    if (fields.Has("until")) {
        float until = 0.0f;
        if (fields.Has("wrap"))
            problems_.Add(fields.Where("until"), "a stepping Value either wraps or stops, it cannot do both");
        else if (fields.Float("until", until))
            stepper.until = until;
    }
    auto* c = new host::ValueChannel(value);
    stepper.channel = c;
    if (stepping) graph_.steppers.push_back(stepper);
    return c;
}

A3d_Channel* ChannelFactory::CreateText(FieldReader& fields) {
    auto* c = new host::TextChannel();
    const Json* text = fields.Find("text");
    if (!text || text->is_null()) return c;
    if (!text->is_string()) {
        problems_.Add(fields.Where("text"), "must be a text or null, not " + Describe(*text));
        return c;
    }
    const std::string& value = text->get_ref<const std::string&>();
    if (value.find('\0') != std::string::npos) {
        problems_.Add(fields.Where("text"), "must not hold a zero character");
        return c;
    }
    c->SetText(value.c_str());
    return c;
}

A3d_Channel* ChannelFactory::CreateBuffer(FieldReader& fields) {
    std::vector<std::uint8_t> bytes;
    if (const Json* hex = fields.Find("hex")) ReadHex(*hex, fields.Where("hex"), problems_, bytes);
    auto* c = new host::BufferChannel();
    c->SetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return c;
}

A3d_Channel* ChannelFactory::CreateTexture(const std::string& name, FieldReader& fields) {
    auto* c = new host::TextureChannel();
    std::int64_t size[2] = {0, 0};
    const char* sides[2] = {"width", "height"};
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        if (const Json* side = fields.Find(sides[i])) {
            ok = ReadInteger(*side, fields.Where(sides[i]), 1, maxTextureSide, problems_, size[i]) && ok;
        } else {
            problems_.Add(fields.Where(sides[i]), "missing; a Texture needs its width and height in pixels");
            ok = false;
        }
    }
    if (ok && texturePixels_ + size[0] * size[1] > maxTexturePixels) {
        problems_.Add("channel " + Quoted(name),
                      "the graph's Textures would hold more than " + std::to_string(maxTexturePixels) + " pixels together");
        ok = false;
    }
    if (ok) {
        texturePixels_ += size[0] * size[1];
        c->CreateTexture(static_cast<std::int32_t>(size[0]), static_cast<std::int32_t>(size[1]));
    }
    if (const Json* png = fields.Find("png")) {
        if (!png->is_string() || png->get_ref<const std::string&>().empty())
            problems_.Add(fields.Where("png"), "must be the path of the PNG file to write, not " + Describe(*png));
        else if (HasControlCharacters(png->get_ref<const std::string&>()))
            problems_.Add(fields.Where("png"), "must not hold control characters");
        else
            graph_.pictures.push_back({name, c, png->get<std::string>()});
    }
    return c;
}

void ChannelFactory::CheckAddress(A3d_Channel& channel, const std::string& typeName, const std::string& label) {
    if (!FindUdpType(typeName)) return;
    auto warn = [&](std::int32_t slot, const std::string& warning) {
        if (!warning.empty())
            graph_.warnings.push_back(problems_.Source() + ": " + label + ", children \"" + std::to_string(slot) +
                                      "\": warning: " + warning);
    };
    // Only the host's own Text and Value: what other channels give is known at run time only.
    A3d_Channel* ip = channel.GetChildFromLinkPosition(udpIpSlot, 0);
    if (ip && ip->GetChannelType().typeGuid == textTypeGuid)
        if (const char* text = A3d_As<A3d_TextChannel>(ip)->GetText()) warn(udpIpSlot, IpWarning(text));
    A3d_Channel* port = channel.GetChildFromLinkPosition(udpPortSlot, 0);
    if (port && port->GetChannelType().typeGuid == valueTypeGuid)
        warn(udpPortSlot, PortWarning(A3d_As<Aco_FloatChannel>(port)->Aco_FloatChannel::GetFloat()));
}

std::optional<SlotInfo> ChannelFactory::Slot(const A3d_Channel& channel, std::int32_t slot) const {
    const ChildCreation* definition = host::GetSlotDefinition(channel, slot);
    if (!definition) return std::nullopt;
    return SlotInfo{host::IsRepeatingSlot(channel, slot), definition->description};
}

std::string ChannelFactory::SlotRange(const A3d_Channel& channel) const {
    std::int32_t count = host::GetSlotCount(channel);
    if (count == 0) return "; it has no slots";
    return "; its slots are 0 to " + std::to_string(count - 1);
}

bool ChannelFactory::Link(A3d_Channel& parent, const std::string& parentType, std::int32_t slot, A3d_Channel& child,
                          const std::string& childName, const std::string& where) {
    switch (host::LinkChild(parent, slot, &child)) {
        case host::LinkResult::Linked: return true;
        case host::LinkResult::TypeNotAccepted: {
            const ChildCreation* d = host::GetSlotDefinition(parent, slot);
            ChannelType childType = child.GetChannelType();
            problems_.Add(where, "slot " + std::to_string(slot) + " (" + Quoted(d->description) + ") accepts " +
                                     d->childType.typeName + ", not " + Quoted(childName) + " of type " +
                                     childType.typeName);
            return false;
        }
        case host::LinkResult::SlotOccupied: {
            A3d_Channel* holder = parent.GetChildFromLinkPosition(slot, 0);
            problems_.Add(where, "slot " + std::to_string(slot) + " already holds " +
                                     Quoted(holder ? holder->GetChannelName() : "?"));
            return false;
        }
        case host::LinkResult::NoSuchSlot:
            problems_.Add(where, parentType + " has no slot " + std::to_string(slot) + SlotRange(parent));
            return false;
        case host::LinkResult::NullChild: return false;
        case host::LinkResult::OutOfMemory:
            problems_.Add(where, "out of memory linking " + Quoted(childName) + " at slot " + std::to_string(slot));
            return false;
    }
    return false;
}

}  // namespace channelhost
