#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/module_loader.h"

namespace channelhost {

// The plug-in modules of one folder, by type name.
class PluginCatalog {
public:
    // Opens every plug-in library in `folder`. Problems are collected, one line each naming the
    // file or files, in `problems`: a folder that cannot be read, a library that does not load
    // or lacks an entry point, a type record no graph could use (none, a name without its end,
    // an empty one, a host type's), and a type that two libraries give (neither is kept).
    bool Load(const std::string& folder, std::vector<std::string>& problems);

    // The module whose type is `typeName`, or null.
    const PluginModule* Find(const std::string& typeName) const;
    // Every module, ordered by type name.
    std::vector<const PluginModule*> All() const;
    // Why the library named for `typeName` ("Harkport.so" for Harkport) did not load, or null
    // when it loaded or was not there.
    const std::string* LoadFailure(const std::string& typeName) const;
    // Whether the folder Load read holds no plug-in library at all (a folder given wrong, a
    // build without its plug-ins): "the folder is empty", rather than "unknown type".
    bool FolderHoldsNoLibrary() const { return loaded_ && libraryFiles_ == 0; }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    bool loaded_ = false;
    std::size_t libraryFiles_ = 0;
    std::map<std::string, std::unique_ptr<PluginModule>> modules_;
    // By file name without extension.
    std::map<std::string, std::string> failures_;
};

// The plug-in folder: `option` when given, else $CHANNELHOST_PLUGINS, else the plugins folder
// beside the folder of this program (build/bin/channelhost finds build/plugins).
std::string ResolvePluginFolder(const std::string& option);

}  // namespace channelhost
