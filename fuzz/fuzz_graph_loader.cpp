// The channelhost graph loader on any file: every text either loads into a graph with no
// problem reported, or is refused with at least one problem line; nothing is evaluated, every
// channel it made is destroyed again.
#include <string>
#include <string_view>
#include <vector>

#include "channelhost/graph_loader.h"
#include "fuzz/fuzz_support.h"

namespace {

class DiscardTrace : public channelhost::TraceOutput {
public:
    void WriteLine(const char*, std::size_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool installed = (fuzzing::SinkCounter::Install(), true);
    (void)installed;
    static channelhost::PluginCatalog* catalog = [] {
        auto* c = new channelhost::PluginCatalog;
        std::vector<std::string> problems;
        if (!c->Load(TOOLKIT_PLUGIN_DIR, problems) || c->All().size() != 7) fuzzing::Fail("the seven plug-ins must load");
        return c;
    }();
    static DiscardTrace trace;

    channelhost::LoadContext context;
    context.plugins = catalog;
    context.traceOutput = &trace;
    context.source = "fuzz";
    std::vector<std::string> problems;
    auto graph = channelhost::LoadGraph(std::string_view(reinterpret_cast<const char*>(data), size), context, problems);
    FUZZ_CHECK((graph != nullptr) == problems.empty());
    // Each problem is one line that names the file, whatever the file holds.
    for (const std::string& p : problems) FUZZ_CHECK(p.rfind("fuzz: ", 0) == 0 && p.find('\n') == std::string::npos);
    return 0;
}
