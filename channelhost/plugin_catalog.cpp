#include "channelhost/plugin_catalog.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "channelhost/host_types/registry.h"
#include "channelhost/problems.h"
#include "host/data_channels.h"
#include "host/guid_text.h"

namespace fs = std::filesystem;

namespace channelhost {

namespace {
std::string GuidText(const GUID& guid) {
    char text[37];
    host::FormatGuid(guid, text);
    return text;
}

// The name of the host's data type whose GUID `guid` is, or null.
const char* HostDataTypeOfGuid(const std::string& guid) {
    for (const ChannelType* type : {&host::ValueChannelType(), &host::TextChannelType(), &host::BufferChannelType(),
                                    &host::VectorChannelType(), &host::MatrixChannelType(), &host::TextureChannelType()})
        if (GuidText(type->typeGuid) == guid) return type->typeName;
    return nullptr;
}

// channelhost is built for Linux only; the Windows build runs the Linux one against its DLLs.
std::string ProgramFolder() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return self.parent_path().string();
}
}  // namespace

std::string ResolvePluginFolder(const std::string& option) {
    if (!option.empty()) return option;
    if (const char* env = std::getenv("CHANNELHOST_PLUGINS"); env && *env) return env;
    // The build's folder beside the program's (build/plugins), else the installation's.
    const fs::path prefix = fs::path(ProgramFolder()).parent_path();
    std::error_code ec;
    if (fs::is_directory(prefix / "plugins", ec)) return (prefix / "plugins").string();
    return (prefix / CHANNELHOST_INSTALL_PLUGIN_DIR).string();
}

bool PluginCatalog::Load(const std::string& folder, std::vector<std::string>& problems) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        problems.push_back(CutLine("plug-in folder " + folder + " does not exist"));
        return false;
    }
    const std::string extension = PluginFileExtension();
    std::vector<fs::path> files;
    fs::directory_iterator entries(folder, ec);
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
        std::error_code typeError;
        if (entries->is_regular_file(typeError) && entries->path().extension() == extension)
            files.push_back(entries->path());
    }
    if (ec) {
        // Reported, for a later "unknown type" would hide the cause.
        problems.push_back(CutLine("plug-in folder " + folder + " cannot be read: " + ec.message()));
        return false;
    }
    std::sort(files.begin(), files.end());
    folder_ = folder;
    loaded_ = true;
    libraryFiles_ = files.size();
    bool ok = true;
    // A plug-in that cannot be used is said once and passed over: the graphs that do not use its
    // type run all the same, and one that does is told its type is unknown, naming this file.
    auto refuse = [&](const fs::path& file, const std::string& why) {
        notes_.push_back(CutLine("warning: plug-in " + file.string() + ": " + why + "; passed over"));
        failures_[file.stem().string()] = why;
        failedFiles_.push_back(file.filename().string());
    };
    // Every library that gives a type, by the name it gives: a name given twice is refused for
    // all its libraries, since which one a graph meant cannot be told.
    std::map<std::string, std::vector<std::pair<fs::path, std::unique_ptr<PluginModule>>>> claims;
    for (const fs::path& file : files) {
        std::string error;
        PluginModule::OpenFailure failure = PluginModule::OpenFailure::none;
        auto module = OpenPluginModule(file.string(), &error, &failure);
        if (!module && failure == PluginModule::OpenFailure::notAPlugin) {
            // A helper library beside the plug-ins, a stray file: no plug-in, and no fault.
            notes_.push_back(CutLine("note: " + file.string() + " is no plug-in (" + error + "); passed over"));
            continue;
        }
        if (!module) {
            refuse(file, error);
            continue;
        }
        const ChannelType* type = module->GetType();
        if (!type) {
            refuse(file, "its GetType gives no type record");
            continue;
        }
        if (!std::memchr(type->typeName, 0, sizeof type->typeName)) {
            refuse(file, "its type name does not end within its " + std::to_string(sizeof type->typeName) + " characters");
            continue;
        }
        std::string name = type->typeName;
        if (name.empty()) {
            refuse(file, "its type name is empty, so no graph could use it");
            continue;
        }
        if (FindHostType(name)) {
            refuse(file, "its type name " + Quoted(name) + " is a host type's, so no graph could use it");
            continue;
        }
        if (const char* base = HostDataTypeOfGuid(GuidText(type->baseTypeGuid)); base && type->baseTypeGuid != valueTypeGuid) {
            refuse(file, "its type claims the base of the host type " + Quoted(base) +
                             ", whose channels only the host creates; a plug-in's channel offers the Value base "
                             "(an Aco_FloatChannel) or its own type's (an A3d_Channel)");
            continue;
        }
        claims[name].emplace_back(file, std::move(module));
    }
    // A type GUID is a type's identity in saved files and slot definitions, and a host type's
    // would let a plug-in's channel into slots that take the host's data channels: a GUID given
    // twice, or a host type's, is refused for every library that gives it.
    std::map<std::string, std::vector<std::string>> byGuid;
    for (auto& [name, libraries] : claims)
        for (const auto& library : libraries) byGuid[GuidText(library.second->GetType()->typeGuid)].push_back(name);
    std::map<std::string, std::string> guidProblems;
    for (const auto& [guid, names] : byGuid) {
        std::set<std::string> distinct(names.begin(), names.end());
        const char* hostType = HostDataTypeOfGuid(guid);
        if (distinct.size() < 2 && !hostType) continue;
        if (hostType) {
            // One plug-in posing as a host type: passed over like any other that cannot be used.
            for (const std::string& name : distinct)
                for (const auto& library : claims[name]) {
                    refuse(library.first, "it gives the type GUID " + guid + " of the host type " + Quoted(hostType) +
                                              "; a plug-in's type needs a GUID of its own");
                    guidProblems[name] = failures_[library.first.stem().string()];
                }
            continue;
        }
        std::string paths;
        for (const std::string& name : distinct)
            for (const auto& library : claims[name]) paths += (paths.empty() ? "" : " and ") + library.first.string();
        const std::string why = "plug-ins " + paths + " all give the type GUID " + guid + "; each type needs a GUID of its own";
        for (const std::string& name : distinct) guidProblems[name] = why;
        problems.push_back(CutLine(why));
        ok = false;
    }
    for (auto& [name, libraries] : claims) {
        if (auto refused = guidProblems.find(name); refused != guidProblems.end()) {
            if (!failures_.count(name)) failures_[name] = refused->second;
            continue;
        }
        if (libraries.size() == 1) {
            modules_[name] = std::move(libraries.front().second);
            continue;
        }
        std::string paths;
        for (const auto& library : libraries) paths += (paths.empty() ? "" : " and ") + library.first.string();
        std::string why = "plug-ins " + paths + " all give the type " + Quoted(name) + "; keep one of them";
        problems.push_back(CutLine(why));
        failures_[name] = why;
        ok = false;
    }
    return ok;
}

const PluginModule* PluginCatalog::Find(const std::string& typeName) const {
    auto it = modules_.find(typeName);
    return it == modules_.end() ? nullptr : it->second.get();
}

const std::string* PluginCatalog::LoadFailure(const std::string& typeName) const {
    auto it = failures_.find(typeName);
    return it == failures_.end() ? nullptr : &it->second;
}

std::vector<const PluginModule*> PluginCatalog::All() const {
    std::vector<const PluginModule*> all;
    for (const auto& [name, module] : modules_) all.push_back(module.get());
    return all;
}

}  // namespace channelhost
