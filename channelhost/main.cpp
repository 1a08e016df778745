#include <CLI/CLI.hpp>
#include <iostream>

#include "channelhost/plugin_catalog.h"
#include "channelhost/types_command.h"

namespace {
// Exit codes: 0 ran, 2 bad input, 1 anything else.
constexpr int exitBadInput = 2;
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"channelhost: runs graphs of channel plug-ins from JSON files"};
    app.require_subcommand(1);

    std::string plugins;
    bool json = false;
    CLI::App* types = app.add_subcommand("types", "List every plug-in type with its GUIDs and child slots");
    types->add_flag("--json", json, "Print one JSON array instead of text");
    types->add_option("--plugins", plugins, "Folder of the plug-in libraries");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : exitBadInput;
    }

    channelhost::PluginCatalog catalog;
    std::vector<std::string> problems;
    catalog.Load(channelhost::ResolvePluginFolder(plugins), problems);
    for (const std::string& p : problems) std::cerr << "channelhost: " << p << "\n";
    if (!problems.empty()) return exitBadInput;

    if (*types) return channelhost::RunTypes(catalog, json, std::cout);
    return 1;
}
