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
    // Opens every plug-in library in `folder`. Problems, which no graph can run past, are
    // collected one line each naming the file or files in `problems`: a folder that cannot be
    // read, and a type name or type GUID that two libraries give (neither is kept). Everything
    // else is a note, said once and passed over (Notes): a file that is no plug-in (no library,
    // or one without GetType and InitDLL), and a plug-in that cannot be used (refused by the
    // loader, or a type record no graph could use: none, a name without its end, an empty one,
    // a host type's name or GUID, a base only the host's own channels have).
    bool Load(const std::string& folder, std::vector<std::string>& problems);
    // Those notes, each a line to follow "channelhost: " ("warning: plug-in ...", "note: ...").
    const std::vector<std::string>& Notes() const { return notes_; }
    // The file names of the plug-ins passed over, in folder order.
    const std::vector<std::string>& FailedFiles() const { return failedFiles_; }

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
    std::vector<std::string> notes_;
    std::vector<std::string> failedFiles_;
};

// The plug-in folder: `option` when given, else $CHANNELHOST_PLUGINS, else the plugins folder
// beside the folder of this program (build/bin/channelhost finds build/plugins).
std::string ResolvePluginFolder(const std::string& option);

}  // namespace channelhost
