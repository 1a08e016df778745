#include "channelhost/plugin_catalog.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>


namespace fs = std::filesystem;

namespace channelhost {

namespace {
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
    return (fs::path(ProgramFolder()).parent_path() / "plugins").string();
}

bool PluginCatalog::Load(const std::string& folder, std::vector<std::string>& problems) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        problems.push_back("plug-in folder " + folder + " does not exist");
        return false;
    }
    const std::string extension = PluginFileExtension();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    bool ok = true;
    for (const fs::path& file : files) {
        std::string error;
        auto module = PluginModule::Open(file.string(), &error);
        if (!module) {
            problems.push_back("plug-in " + file.string() + ": " + error);
            failures_[file.stem().string()] = error;
            ok = false;
            continue;
        }
        std::string name = module->GetType()->typeName;
        modules_[name] = std::move(module);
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
