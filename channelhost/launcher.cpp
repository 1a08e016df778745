// The channelhost program as it starts. The OSC tools run here, in a program that loads no
// library beyond the C library, so that `channelhost send` in a loop keeps pace with oscsend;
// every other command (run, check, types, the help and the version) is in the commands module,
// loaded with the host libraries and plug-in machinery it needs (main.cpp).
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <string>

#include "channelhost/stop_signals.h"
#include "channelhost/tools/tools.h"

namespace {

// The commands module: in the library folder beside the program's, the build tree's lib/ or an
// installation's, found from the program's own place (a run path alone would not do: a
// sanitizer's run-time stands between the program and dlopen, and dlopen then searches the
// run-time's path, not ours).
constexpr const char* commandsModule = "libchannelhost_commands.so";
constexpr const char* commandsEntry = "ChannelhostMain";

void* LoadCommands(std::string& why) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
    folder = folder.substr(0, folder.rfind('/') + 1);
    for (const std::string& candidate : {folder + "../lib/" + commandsModule,
                                         folder + CHANNELHOST_COMMANDS_FROM_BIN "/" + commandsModule}) {
        if (folder.empty() || ::access(candidate.c_str(), F_OK) != 0) continue;
        if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
        why = ::dlerror();
        return nullptr;
    }
    if (void* module = ::dlopen(commandsModule, RTLD_NOW | RTLD_LOCAL)) return module;
    why = ::dlerror();
    return nullptr;
}

bool IsToolCommand(const char* word) {
    for (const char* tool : {"monitor", "send", "record", "replay", "forward"})
        if (std::strcmp(word, tool) == 0) return true;
    return false;
}

// The tools that end with a summary (monitor, record, replay, forward) keep a stop that came
// before they were ready; send, done in a moment, is ended by one as any program is (a send of
// a file catches them itself once it reads the file).
int RunTool(int argc, char** argv) {
    channelhost::CatchStopsFromStart();
    if (std::strcmp(argv[1], "send") == 0) {
        channelhost::LetStopsEndTheProcess();
        return channelhost::tools::RunSend({argv + 2, argv + argc});
    }
    CLI::App app{"channelhost's OSC tools", "channelhost"};
    app.require_subcommand(1);
    channelhost::tools::ToolCommands tools(app);
    if (tools.TakeCommandLine(argc, argv)) {
        channelhost::LetStopsEndTheProcess();
        return tools.Run();
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        channelhost::LetStopsEndTheProcess();
        return app.exit(e) == 0 ? 0 : 2;
    }
    return tools.Run();
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: a stop that comes while the commands module loads is held for the
    // command, not met with the default action (stop_signals.h).
    channelhost::HoldStopsFromStart();
    if (argc >= 2 && IsToolCommand(argv[1])) return RunTool(argc, argv);
    std::string why;
    void* commands = LoadCommands(why);
    if (!commands) {
        std::fprintf(stderr, "channelhost: cannot load its commands (%s): %s\n", commandsModule, why.c_str());
        return 1;
    }
    auto* entry = reinterpret_cast<int (*)(int, char**)>(::dlsym(commands, commandsEntry));
    if (!entry) {
        std::fprintf(stderr, "channelhost: %s has no %s\n", commandsModule, commandsEntry);
        return 1;
    }
    return entry(argc, argv);
}
