#include "channelhost/types_command.h"

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "channelhost/host_types/registry.h"
#include "channelhost/output.h"
#include "channelhost/text_format.h"
#include "host/guid_text.h"
#include "host/lists.h"
#include "host/sinks.h"

namespace channelhost {

namespace {
std::string GuidText(const GUID& g) {
    char text[37];
    host::FormatGuid(g, text);
    return text;
}

void Discard(void*, const host::DebugLine&) {}

// A slot as a graph's author reads it: "one Text child, read by the channel (IN)", "any number
// of Value children, in link order, written by the channel (OUT)". The direction is what the
// description begins with; the slot mode is the host's own setting and is given as it is.
std::string SlotWords(const ChildCreation& d, bool repeating) {
    const bool any = d.childType.typeGuid == anyTypeGuid;
    std::string type = any ? "" : std::string(d.childType.typeName) + " ";
    std::string out = repeating ? "any number of " + type + "children" : "one " + type + "child";
    if (any) out += " of any type";
    if (repeating) out += ", in link order";
    std::string description = d.description;
    if (description.rfind("IN ", 0) == 0) out += ", read by the channel (IN)";
    if (description.rfind("OUT ", 0) == 0) out += ", written or run by the channel (OUT)";
    out += "; host slot mode " + std::to_string(d.slotMode);
    return out;
}

void PrintHostTypes(std::ostream& out) {
    out << "Host types (channelhost's own; docs/reference.md explains them)\n";
    for (const HostType& t : HostTypes()) {
        out << t.name << ": " << t.summary << "\n";
        for (const FieldSchema& f : t.fields) out << "  " << f.name << ": " << f.help << "\n";
    }
    out << "Every channel, of any type:\n";
    for (const FieldSchema& f : CommonFields()) out << "  " << f.name << ": " << f.help << "\n";
}

nlohmann::ordered_json Describe(const PluginModule& module) {
    const ChannelType type = *module.GetType();
    nlohmann::ordered_json entry;
    // What a plug-in names and describes may be in any code page; the JSON library takes only
    // UTF-8.
    entry["type"] = ValidUtf8(type.typeName);
    entry["typeGuid"] = GuidText(type.typeGuid);
    entry["baseTypeGuid"] = GuidText(type.baseTypeGuid);
    entry["hostWords"] = std::vector<int>(std::begin(type.hostWords), std::end(type.hostWords));
    entry["library"] = ValidUtf8(module.Path());
    // The SDK the library was built against, from its stamp; null for one built before the stamps.
    entry["sdk"] = module.SdkStamped() ? nlohmann::ordered_json(std::to_string(module.SdkVersion(0)) + "." +
                                                                std::to_string(module.SdkVersion(1)) + "." +
                                                                std::to_string(module.SdkVersion(2)))
                                       : nlohmann::ordered_json();
    entry["slots"] = nlohmann::ordered_json::array();
    // The instance's banner and count lines are not what this command shows.
    ScopedSinkHandler discarding(Discard, nullptr);
    std::unique_ptr<A3d_Channel> instance(module.CreateInstance());
    // Without a channel there are no slots to list: say why, rather than list none.
    if (!instance)
        entry["noChannel"] = ValidUtf8(*module.CreationProblem() ? module.CreationProblem() : "its InitDLL gave no channel");
    if (instance) {
        for (int slot = 0; slot < host::GetSlotCount(*instance); ++slot) {
            const ChildCreation* d = host::GetSlotDefinition(*instance, slot);
            if (!d) continue;
            entry["slots"].push_back({{"slot", slot},
                                      {"typeName", ValidUtf8(d->childType.typeName)},
                                      {"typeGuid", GuidText(d->childType.typeGuid)},
                                      {"childIndex", d->childIndex},
                                      {"slotMode", d->slotMode},
                                      {"description", ValidUtf8(d->description)},
                                      {"repeating", host::IsRepeatingSlot(*instance, slot)},
                                      {"words", ValidUtf8(SlotWords(*d, host::IsRepeatingSlot(*instance, slot)))}});
        }
    }
    // The run-time libraries the type registers with the host (DoDependencyInit).
    entry["dependencies"] = nlohmann::ordered_json::array();
    if (instance) {
        host::DependencyList dependencies;
        instance->DoDependencyInit(&dependencies);
        for (std::size_t i = 0; i < dependencies.Count(); ++i) entry["dependencies"].push_back(ValidUtf8(dependencies.At(i)));
    }
    instance.reset();
    return entry;
}
}  // namespace

int RunTypes(const PluginCatalog& catalog, bool json, std::ostream& out) {
    // A folder given wrong lists nothing of the plug-ins: say why, beside the list.
    if (catalog.FolderHoldsNoLibrary())
        std::cerr << "channelhost: warning: the plug-in folder " << catalog.Folder() << " holds no plug-in library (no "
                  << PluginFileExtension() << " file); only the host types are listed\n";
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const PluginModule* module : catalog.All()) all.push_back(Describe(*module));
    if (json) {
        out << all.dump(2) << "\n";
        return 0;
    }
    // What a plug-in names and describes is printed escaped: a newline or an ESC sequence in it
    // neither breaks the listing nor reaches the terminal as a command.
    const auto text = [](const nlohmann::ordered_json& value) { return Printable(value.get<std::string>()); };
    for (const auto& t : all) {
        out << text(t["type"]) << "\n";
        out << "  typeGuid      " << t["typeGuid"].get<std::string>() << "\n";
        out << "  baseTypeGuid  " << t["baseTypeGuid"].get<std::string>() << "\n";
        out << "  hostWords    ";
        for (int w : t["hostWords"]) out << " " << w;
        out << "\n  library       " << text(t["library"]) << "\n";
        out << "  built with    " << (t["sdk"].is_null() ? "an SDK before 2.1 (no version stamp)" : "SDK " + text(t["sdk"]))
            << "\n";
        out << "  depends on   ";
        if (t["dependencies"].empty()) out << " nothing";
        for (const auto& d : t["dependencies"]) out << " " << text(d);
        out << "\n";
        if (t.contains("noChannel")) out << "  no channel    " << text(t["noChannel"]) << "\n";
        for (const auto& s : t["slots"]) {
            std::string description;
            AppendJsonString(description, s["description"].get<std::string>());
            out << "  slot " << s["slot"].get<int>() << ": " << text(s["typeName"]) << " {"
                << s["typeGuid"].get<std::string>() << "} childIndex " << s["childIndex"].get<int>() << " slotMode "
                << s["slotMode"].get<int>() << " " << Printable(description) << "\n";
            out << "          " << text(s["words"]) << "\n";
        }
        out << "\n";
    }
    PrintHostTypes(out);
    return 0;
}

}  // namespace channelhost
