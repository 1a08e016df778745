// The channelhost program as it starts. The OSC tools run here, in a program that loads no
// library beyond the C library, so that `channelhost send` in a loop keeps pace with oscsend;
// every other command (run, check, types, the help and the version) is in the commands module,
// loaded with the host libraries and plug-in machinery it needs (main.cpp).
#include <dlfcn.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>

#include "channelhost/tools/tools.h"

namespace {

// The commands module, found on the program's own run path (lib/ beside bin/, in the build
// tree and in an installation alike).
constexpr const char* commandsModule = "libchannelhost_commands.so";
constexpr const char* commandsEntry = "ChannelhostMain";

bool IsToolCommand(const char* word) {
    for (const char* tool : {"monitor", "send", "record", "replay", "forward"})
        if (std::strcmp(word, tool) == 0) return true;
    return false;
}

int RunTool(int argc, char** argv) {
    if (std::strcmp(argv[1], "send") == 0) return channelhost::tools::RunSend({argv + 2, argv + argc});
    CLI::App app{"channelhost's OSC tools", "channelhost"};
    app.require_subcommand(1);
    channelhost::tools::ToolCommands tools(app);
    if (tools.TakeCommandLine(argc, argv)) return tools.Run();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    return tools.Run();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && IsToolCommand(argv[1])) return RunTool(argc, argv);
    void* commands = ::dlopen(commandsModule, RTLD_NOW | RTLD_LOCAL);
    if (!commands) {
        std::fprintf(stderr, "channelhost: cannot load its commands (%s): %s\n", commandsModule, ::dlerror());
        return 1;
    }
    auto* entry = reinterpret_cast<int (*)(int, char**)>(::dlsym(commands, commandsEntry));
    if (!entry) {
        std::fprintf(stderr, "channelhost: %s has no %s\n", commandsModule, commandsEntry);
        return 1;
    }
    return entry(argc, argv);
}
