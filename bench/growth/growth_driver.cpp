// How the time channelhost takes over a graph grows with the graph: for each shape (many
// channels, one channel of many children, a plug-in of many slots, many routes, many values of
// their own refused, a list or an object of many members, a mixed graph up to the largest file
// the loader takes) the driver
// writes graph files of growing size, runs channelhost on each as a user would (`check`, or
// `types`), and prints one line per size: the seconds (best of --repeat runs) and the peak
// memory. It ends with each shape's growth exponent over its two largest sizes (1 for time in
// proportion to the input, 2 for its square), and fails when one is above 1.5: a shape whose
// time grows faster than its input.
//
//   growth_driver --channelhost BIN --plugins DIR --wideslot DIR [--work DIR] [--repeat N]
//                 [--quick] [--shape NAME] [--largest N]
//
// --quick writes small graphs only, once each, and judges no growth: it checks that every
// shape loads as meant (the test suite's smoke run). --largest leaves out the sizes above N.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Options {
    std::string channelhost;
    std::string plugins;
    std::string wideslot;
    std::string work = "/tmp";
    int repeat = 3;
    bool quick = false;
    std::string only;
    std::size_t largest = 0;  // 0: every size
};

// The largest graph file the loader takes.
constexpr std::size_t largestFile = 64u * 1024u * 1024u;

// ---- The graphs ----

// A graph file written as it is made, a megabyte at a time, so that the driver stays small:
// channelhost starts as a copy of this process, and what this one holds would count in its peak.
class GraphFile {
public:
    explicit GraphFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
        if (!file_) {
            std::fprintf(stderr, "growth: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            std::exit(1);
        }
    }
    ~GraphFile() { Close(); }
    GraphFile(const GraphFile&) = delete;
    GraphFile& operator=(const GraphFile&) = delete;

    GraphFile& operator<<(const std::string& text) {
        buffer_ += text;
        size_ += text.size();
        if (buffer_.size() >= (1u << 20)) Flush();
        return *this;
    }
    std::size_t Size() const { return size_; }
    void Close() {
        if (!file_) return;
        Flush();
        if (std::fclose(file_) != 0) {
            std::fprintf(stderr, "growth: cannot write a graph file: %s\n", std::strerror(errno));
            std::exit(1);
        }
        file_ = nullptr;
    }

private:
    void Flush() {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
            std::fprintf(stderr, "growth: cannot write a graph file: %s\n", std::strerror(errno));
            std::exit(1);
        }
        buffer_.clear();
    }

    std::FILE* file_;
    std::string buffer_;
    std::size_t size_ = 0;
};

std::string N(std::size_t n) { return std::to_string(n); }

// `count` Values, v0 to v(count - 1), each an entry of a channel list after another.
void Values(GraphFile& out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out << ",\n{\"name\": \"v" + N(i) + "\", \"type\": \"Value\", \"value\": " + N(i) + "}";
}

void Channels(std::size_t n, GraphFile& out) {
    out << "{\"channels\": [\n{\"name\": \"first\", \"type\": \"Value\"}";
    Values(out, n);
    out << "\n], \"run\": []}\n";
}

// The Sequence comes first, so that its children are destroyed before it when the graph goes.
void Children(std::size_t n, GraphFile& out) {
    out << "{\"channels\": [\n{\"name\": \"all\", \"type\": \"Sequence\", \"children\": [";
    for (std::size_t i = 0; i < n; ++i) out << (i ? ", \"v" : "\"v") + N(i) + "\"";
    out << "]}";
    Values(out, n);
    out << "\n], \"run\": [\"all\"]}\n";
}

// A Wideslot of n slots (WIDESLOT_SLOTS), a Value linked at each.
void Slots(std::size_t n, GraphFile& out) {
    out << "{\"channels\": [\n{\"name\": \"wide\", \"type\": \"Wideslot\", \"children\": {";
    for (std::size_t i = 0; i < n; ++i) out << (i ? ", \"" : "\"") + N(i) + "\": \"v" + N(i) + "\"";
    out << "}}";
    Values(out, n);
    out << "\n], \"run\": [\"wide\"]}\n";
}

// n routes, 256 to a Route (the most one takes), each writing the message's number into a Value;
// every Route hands on what one Argsifter decodes.
void Routes(std::size_t n, GraphFile& out) {
    constexpr std::size_t perRoute = 256;
    out << "{\"channels\": [\n{\"name\": \"message\", \"type\": \"Buffer\"},\n{\"name\": \"address\", \"type\": "
           "\"Text\"},\n{\"name\": \"number\", \"type\": \"Value\"},\n{\"name\": \"decoder\", \"type\": \"Argsifter\", "
           "\"children\": {\"0\": \"message\", \"1\": \"address\", \"3\": [\"number\"]}}";
    for (std::size_t first = 0; first < n; first += perRoute) {
        out << ",\n{\"name\": \"route" + N(first / perRoute) + "\", \"type\": \"Route\", \"children\": [\"decoder\"], "
               "\"address\": \"address\", \"message\": \"message\", \"numbers\": [\"number\"], \"routes\": [";
        for (std::size_t i = first; i < n && i < first + perRoute; ++i)
            out << (i > first ? ", " : "") + std::string("{\"pattern\": \"/fader/") + N(i) + "\", \"to\": \"v" + N(i) + "\"}";
        out << "]}";
    }
    Values(out, n);
    out << "\n], \"run\": [";
    for (std::size_t first = 0; first < n; first += perRoute) out << (first ? ", \"route" : "\"route") + N(first / perRoute) + "\"";
    out << "]}\n";
}

// A Wideslot of n slots, each given a value of its own that no slot takes: every one refused,
// with a problem each.
void RefusedValues(std::size_t n, GraphFile& out) {
    out << "{\"channels\": [\n{\"name\": \"wide\", \"type\": \"Wideslot\", \"children\": {";
    for (std::size_t i = 0; i < n; ++i) out << (i ? ", \"" : "\"") + N(i) + "\": {\"x\": 1}";
    out << "}}\n], \"run\": []}\n";
}

// A list of n empty objects in a field no graph has: refused, once it is read whole.
void EmptyObjects(std::size_t n, GraphFile& out) {
    out << "{\"channels\": [], \"run\": [], \"extra\": [";
    for (std::size_t i = 0; i < n; ++i) out << (i ? ", {}" : "{}");
    out << "]}\n";
}

// An object of n keys in a field no graph has: refused, once it is read whole.
void ObjectKeys(std::size_t n, GraphFile& out) {
    out << "{\"channels\": [], \"run\": [], \"extra\": {";
    for (std::size_t i = 0; i < n; ++i) out << (i ? ", \"k" : "\"k") + N(i) + "\": " + N(i);
    out << "}}\n";
}

// Block `i` of a mixed graph: it builds an OSC message (Packetsmith), decodes it (Argsifter),
// traces it and runs the three in a Sequence, q<i>.
std::string MixedBlock(std::size_t i) {
    const std::string k = N(i);
    return std::string(i ? ",\n" : "") + "{\"name\": \"a" + k + "\", \"type\": \"Text\", \"text\": \"/demo/" + k + "\"},\n" +
           "{\"name\": \"c" + k + "\", \"type\": \"Value\", \"value\": 1, \"step\": 1},\n" +
           "{\"name\": \"p" + k + "\", \"type\": \"Value Vector\", \"vector\": [1, 2, 0.5]},\n" +
           "{\"name\": \"m" + k + "\", \"type\": \"Buffer\"},\n" +
           "{\"name\": \"b" + k + "\", \"type\": \"Packetsmith\", \"children\": {\"0\": \"m" + k + "\", \"1\": \"a" + k +
           "\", \"2\": [\"c" + k + "\", \"p" + k + "\"]}},\n" +
           "{\"name\": \"o" + k + "\", \"type\": \"Text\"},\n" +
           "{\"name\": \"x" + k + "\", \"type\": \"Value\"},\n" +
           "{\"name\": \"s" + k + "\", \"type\": \"Argsifter\", \"children\": {\"0\": \"m" + k + "\", \"1\": \"o" + k +
           "\", \"3\": [\"x" + k + "\"]}},\n" +
           "{\"name\": \"t" + k + "\", \"type\": \"Trace\", \"children\": [\"o" + k + "\", \"x" + k + "\"]},\n" +
           "{\"name\": \"q" + k + "\", \"type\": \"Sequence\", \"children\": [\"b" + k + "\", \"s" + k + "\", \"t" + k + "\"]}";
}
std::string MixedRunName(std::size_t i) { return (i ? ", \"q" : "\"q") + N(i) + "\""; }

// A mixed graph of as many whole blocks as `bytes` holds, every block's Sequence in the run list.
void Mixed(std::size_t bytes, GraphFile& out) {
    const std::string head = "{\"channels\": [\n";
    const std::string middle = "\n], \"run\": [";
    const std::string tail = "]}\n";
    std::size_t size = head.size() + middle.size() + tail.size();
    std::size_t blocks = 0;
    while (true) {
        const std::size_t more = MixedBlock(blocks).size() + MixedRunName(blocks).size();
        if (blocks > 0 && size + more > bytes) break;
        size += more;
        ++blocks;
    }
    out << head;
    for (std::size_t i = 0; i < blocks; ++i) out << MixedBlock(i);
    out << middle;
    for (std::size_t i = 0; i < blocks; ++i) out << MixedRunName(i);
    out << tail;
}

struct Shape {
    const char* name;
    const char* size;  // what the size counts
    std::function<void(std::size_t, GraphFile&)> graph;  // null: `types`, no graph file
    int exitCode;  // what channelhost answers when the graph loads as meant
    bool wideslot;  // the Wideslot plug-in, of `size` slots
    std::vector<std::size_t> sizes;
    std::vector<std::size_t> quickSizes;
};

std::vector<Shape> Shapes() {
    const std::vector<std::size_t> counts{4096, 16384, 65536, 262144, 1048576};
    const std::vector<std::size_t> quick{16, 64};
    const std::vector<std::size_t> bytes{largestFile / 64, largestFile / 16, largestFile / 4, largestFile};
    return {
        {"channels", "channels", Channels, 0, false, counts, quick},
        {"children", "children of one Sequence", Children, 0, false, counts, quick},
        {"slots-types", "slots of one plug-in, listed by types", nullptr, 0, true, counts, quick},
        {"slots-graph", "slots of one plug-in, a Value linked at each", Slots, 0, true, counts, quick},
        {"routes", "routes (256 to a Route)", Routes, 0, false, counts, quick},
        {"refused-values", "values of its own in slots of one plug-in, each refused", RefusedValues, 2, true, counts, quick},
        {"empty-objects", "empty objects in one list", EmptyObjects, 2, false, counts, quick},
        {"object-keys", "keys of one object", ObjectKeys, 2, false, counts, quick},
        {"file-size", "bytes of a mixed graph", Mixed, 0, false, bytes, {4096, 16384}},
    };
}

// ---- Running channelhost ----

struct Run {
    double seconds;
    long peakKilobytes;
    int exitCode;
};

Run RunChannelhost(const std::vector<std::string>& arguments, const std::string& slots) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "WIDESLOT_SLOTS=", 15) != 0) environment.emplace_back(*e);
    if (!slots.empty()) environment.push_back("WIDESLOT_SLOTS=" + slots);
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "growth: cannot run %s: %s\n", argv[0], std::strerror(spawned));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

int Usage() {
    std::fprintf(stderr,
                 "usage: growth_driver --channelhost BIN --plugins DIR --wideslot DIR [--work DIR] [--repeat N] "
                 "[--quick] [--shape NAME] [--largest N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) std::exit(Usage());
            return argv[++i];
        };
        if (a == "--channelhost") options.channelhost = value();
        else if (a == "--plugins") options.plugins = value();
        else if (a == "--wideslot") options.wideslot = value();
        else if (a == "--work") options.work = value();
        else if (a == "--repeat") options.repeat = std::max(1, std::atoi(value().c_str()));
        else if (a == "--shape") options.only = value();
        else if (a == "--largest") options.largest = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--quick") options.quick = true;
        else return Usage();
    }
    if (options.channelhost.empty() || options.plugins.empty() || options.wideslot.empty()) return Usage();
    if (options.quick) options.repeat = 1;

    const std::string file = options.work + "/growth-" + std::to_string(::getpid()) + ".json";
    bool ok = true;
    std::vector<std::string> verdicts;
    std::printf("shape\tsize\tbytes\tseconds\tpeak_kb\n");
    for (const Shape& shape : Shapes()) {
        if (!options.only.empty() && options.only != shape.name) continue;
        std::vector<std::size_t> sizes;
        for (std::size_t n : options.quick ? shape.quickSizes : shape.sizes)
            if (options.largest == 0 || n <= options.largest) sizes.push_back(n);
        std::vector<double> times;
        std::vector<std::size_t> measured;
        for (std::size_t n : sizes) {
            std::size_t bytes = 0;
            std::vector<std::string> arguments{options.channelhost};
            if (shape.graph) {
                GraphFile graph(file);
                shape.graph(n, graph);
                graph.Close();
                bytes = graph.Size();
                if (bytes > largestFile) {
                    std::fprintf(stderr, "growth: %s of %zu: a file of %zu bytes, more than the loader takes; left out\n",
                                 shape.name, n, bytes);
                    continue;
                }
                arguments.insert(arguments.end(), {"check", file});
            } else {
                arguments.push_back("types");
            }
            arguments.insert(arguments.end(), {"--plugins", shape.wideslot ? options.wideslot : options.plugins});
            double best = 0.0;
            long peak = 0;
            for (int r = 0; r < options.repeat; ++r) {
                const Run run = RunChannelhost(arguments, shape.wideslot ? std::to_string(n) : "");
                if (run.exitCode != shape.exitCode) {
                    std::fprintf(stderr, "growth: %s of %zu: channelhost answered %d, not %d: the graph is not what it "
                                 "should be\n", shape.name, n, run.exitCode, shape.exitCode);
                    ok = false;
                }
                best = r == 0 ? run.seconds : std::min(best, run.seconds);
                peak = std::max(peak, run.peakKilobytes);
            }
            times.push_back(best);
            measured.push_back(n);
            std::printf("%s\t%zu\t%zu\t%.4f\t%ld\n", shape.name, n, bytes, best, peak);
            std::fflush(stdout);
        }
        std::remove(file.c_str());
        if (options.quick || times.size() < 2) continue;
        const std::size_t last = times.size() - 1;
        const double exponent = std::log(times[last] / times[last - 1]) /
                                std::log(static_cast<double>(measured[last]) / static_cast<double>(measured[last - 1]));
        char line[256];
        std::snprintf(line, sizeof line, "%s: %s, %zu to %zu: %.3f s to %.3f s, growth exponent %.2f", shape.name,
                      shape.size, measured[last - 1], measured[last], times[last - 1], times[last], exponent);
        verdicts.push_back(line);
        if (exponent > 1.5) {
            verdicts.back() += " (faster than the input)";
            ok = false;
        }
    }
    for (const std::string& v : verdicts) std::fprintf(stderr, "growth: %s\n", v.c_str());
    return ok ? 0 : 1;
}
