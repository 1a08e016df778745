// Reads the Google Benchmark JSON files of one run of the benchmark binaries, writes them merged
// into one file, and prints, per pair, our time against the peer's time doing the same work.
//
//   bench_report --out MERGED.json [--markdown] RESULTS.json...
//
// Times are the lower quartiles of the repetitions (the single run when there were none), in ns:
// on a machine that others share, the slow repetitions are those that something else delayed,
// and the lower quartile is what stays put between runs. The spread of each side (the
// interquartile range over the lower quartile) says how far a run's repetitions scattered; the
// ratio of medians is shown beside the ratio of lower quartiles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// One of our benchmarks against one peer; the ratio target is ours / peer at most (none: shown
// for information). `hostCalls` names the benchmark of the host calls alone that our channel
// must make, and `plusStream` adds oscpack's stream to them (Packetsmith lays its message out
// with it): their time over the peer's is the least ratio this host allows.
struct Pair {
    const char* ours;
    const char* peer;
    std::optional<double> target;
    const char* hostCalls = nullptr;
    const char* plusStream = nullptr;
    // The target also holds within this factor of the host floor.
    std::optional<double> ofFloor = std::nullopt;
};

const Pair pairs[] = {
    {"decode/argsifter/pos3f", "decode/oscpack/pos3f", 1.0, "decode/host_calls/pos3f"},
    {"decode/argsifter/pos3f", "decode/liblo/pos3f", 0.4, "decode/host_calls/pos3f"},
    {"decode/argsifter/x_is", "decode/oscpack/x_is", 1.0, "decode/host_calls/x_is"},
    {"decode/argsifter/x_is", "decode/liblo/x_is", 0.4, "decode/host_calls/x_is"},
    {"decode/argsifter/long10", "decode/oscpack/long10", 1.0, "decode/host_calls/long10"},
    {"decode/argsifter/long10", "decode/liblo/long10", 0.4, "decode/host_calls/long10"},
    {"bundle/bundlesieve/3msg", "bundle/oscpack/3msg", 0.9, "bundle/host_calls/3msg"},
    {"encode/packetsmith/pos3f", "encode/oscpack/pos3f", 1.3, "encode/host_calls/pos3f", "encode/oscpack/pos3f", 1.1},
    {"encode/packetsmith/pos3f", "encode/liblo/pos3f", std::nullopt, "encode/host_calls/pos3f", "encode/oscpack/pos3f"},
    {"udp/portcatch/idle", "udp/recvfrom/idle", 1.1, "udp/socket_layer/idle"},
    {"udp/harkport/idle", "udp/recvfrom/idle", 1.1, "udp/socket_layer/idle"},
    {"udp/portcatch/receive28", "udp/recvfrom/receive28", 1.1, "udp/socket_layer/receive28"},
    {"udp/harkport/receive28", "udp/recvfrom/receive28", 1.1, "udp/socket_layer/receive28"},
    {"udp/portfling/send28", "udp/socket_sendto_close/send28", 1.1},
    {"udp/portfling/send28", "udp/sendto_kept/send28", std::nullopt},
    {"pixel/dotdabber/write", "pixel/raw/write", std::nullopt},
};

struct Measurement {
    double ns = NAN;      // lower quartile
    double median = NAN;
    double spread = NAN;  // (upper quartile - lower quartile) / lower quartile
    std::optional<double> allocs;
    bool failed = false;
    std::string error;
};

// The q-quantile of sorted `values` (linear between neighbours).
double Quantile(const std::vector<double>& values, double q) {
    if (values.empty()) return NAN;
    const double at = q * static_cast<double>(values.size() - 1);
    const std::size_t below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

double ToNanoseconds(double value, const std::string& unit) {
    if (unit == "us") return value * 1e3;
    if (unit == "ms") return value * 1e6;
    if (unit == "s") return value * 1e9;
    return value;
}

// Each benchmark's repetitions (every run that is no aggregate) summed up; an error marks it
// failed. A benchmark that wrote only aggregates is taken from its median.
std::map<std::string, Measurement> Collect(const json& benchmarks) {
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, Measurement> results;
    std::map<std::string, double> medians;
    for (const json& b : benchmarks) {
        std::string name = b.value("run_name", b.value("name", ""));
        Measurement& m = results[name];
        if (b.value("error_occurred", false)) {
            m.failed = true;
            m.error = b.value("error_message", "");
            continue;
        }
        const double ns = ToNanoseconds(b.value("real_time", NAN), b.value("time_unit", "ns"));
        if (b.contains("allocs") && b["allocs"].is_number() && !m.allocs) m.allocs = b["allocs"].get<double>();
        if (b.value("run_type", "iteration") == "aggregate") {
            if (b.value("aggregate_name", "") == "median") medians[name] = ns;
        } else {
            times[name].push_back(ns);
        }
    }
    for (auto& [name, m] : results) {
        if (m.failed) continue;
        std::vector<double>& t = times[name];
        if (t.empty()) {
            m.ns = m.median = medians.count(name) ? medians[name] : NAN;
            continue;
        }
        std::sort(t.begin(), t.end());
        m.ns = Quantile(t, 0.25);
        m.median = Quantile(t, 0.5);
        m.spread = t.size() > 1 ? (Quantile(t, 0.75) - m.ns) / m.ns : NAN;
    }
    return results;
}

std::string Format(double value, int decimals) {
    if (std::isnan(value)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string FormatAllocs(const Measurement& m) {
    if (m.failed || !m.allocs) return "-";
    return Format(*m.allocs, *m.allocs == std::floor(*m.allocs) ? 0 : 2);
}

// What each further route of a Route costs a message: the slope of the least-squares line
// through the times of route/SERIES/N over N (1 to 256 routes that do not match). Also how many
// of the series were measured; NAN without two.
struct Slope {
    double perRoute = NAN;
    double base = NAN;
    int points = 0;
};

Slope RouteSlope(const std::map<std::string, Measurement>& results, const std::string& series) {
    const std::string prefix = "route/" + series + "/";
    std::vector<std::pair<double, double>> points;
    for (const auto& [name, m] : results) {
        if (name.compare(0, prefix.size(), prefix) != 0 || m.failed || std::isnan(m.ns)) continue;
        const std::string count = name.substr(prefix.size());
        if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) continue;
        points.emplace_back(std::stod(count), m.ns);
    }
    Slope slope;
    slope.points = static_cast<int>(points.size());
    if (points.size() < 2) return slope;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = static_cast<double>(points.size());
    slope.perRoute = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    slope.base = (sy - slope.perRoute * sx) / n;
    return slope;
}

// A route that does not match costs a message at most this much.
constexpr double routeTargetNs = 5.0;

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    bool markdown = false;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) out = argv[++i];
        else if (arg == "--markdown") markdown = true;
        else inputs.push_back(arg);
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: bench_report [--out MERGED.json] [--markdown] RESULTS.json...\n");
        return 2;
    }

    json merged;
    merged["benchmarks"] = json::array();
    for (const std::string& path : inputs) {
        std::ifstream file(path);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The writer prints a counter's undefined statistics (the spread of a counter that is 0
        // in every repetition) as nan, which JSON does not have.
        text = std::regex_replace(text, std::regex(R"(:\s*-?(nan|NaN|inf|Infinity)\b)"), ": null");
        json one = json::parse(text, nullptr, false);
        if (one.is_discarded() || !one.contains("benchmarks")) {
            std::fprintf(stderr, "bench_report: %s is not a benchmark result file\n", path.c_str());
            return 2;
        }
        if (!merged.contains("context")) merged["context"] = one["context"];
        merged["context"]["executables"].push_back(one["context"].value("executable", path));
        for (json& b : one["benchmarks"]) merged["benchmarks"].push_back(std::move(b));
    }
    if (!out.empty()) {
        std::ofstream file(out);
        file << merged.dump(2) << "\n";
        if (!file) {
            std::fprintf(stderr, "bench_report: cannot write %s\n", out.c_str());
            return 2;
        }
    }

    std::map<std::string, Measurement> results = Collect(merged["benchmarks"]);
    auto find = [&](const std::string& name) {
        auto it = results.find(name);
        if (it != results.end()) return it->second;
        Measurement missing;
        missing.failed = true;
        missing.error = "not run";
        return missing;
    };

    const char* header[] = {"ours", "peer", "ours ns", "peer ns", "ratio", "spread", "of medians", "target", "host floor",
                            "ours allocs", "peer allocs", ""};
    std::vector<std::vector<std::string>> rows;
    int held = 0;
    int targets = 0;
    int unmeasured = 0;
    for (const Pair& pair : pairs) {
        Measurement ours = find(pair.ours);
        Measurement peer = find(pair.peer);
        double ratio = ours.failed || peer.failed ? NAN : ours.ns / peer.ns;
        double ofMedians = ours.failed || peer.failed ? NAN : ours.median / peer.median;
        const std::string spread = ours.failed || peer.failed || std::isnan(ours.spread) || std::isnan(peer.spread)
                                       ? "-"
                                       : Format(100.0 * ours.spread, 0) + "% " + Format(100.0 * peer.spread, 0) + "%";
        double floor = NAN;
        if (pair.hostCalls) {
            Measurement calls = find(pair.hostCalls);
            Measurement stream;
            stream.ns = 0.0;
            if (pair.plusStream) stream = find(pair.plusStream);
            if (!calls.failed && !stream.failed && !peer.failed) floor = (calls.ns + stream.ns) / peer.ns;
        }
        std::string verdict;
        std::string target;
        if (pair.target) {
            ++targets;
            bool within = !std::isnan(ratio) && ratio <= *pair.target;
            if (pair.ofFloor && !std::isnan(ratio) && !std::isnan(floor)) within = within || ratio <= *pair.ofFloor * floor;
            bool ok = within && ours.allocs.value_or(0) == 0;
            held += ok;
            unmeasured += ours.failed || peer.failed;
            verdict = ok ? "ok" : "MISSED";
            target = "<= " + Format(*pair.target, 1);
            if (pair.ofFloor) target += " or " + Format(*pair.ofFloor, 1) + "x floor";
        }
        if (ours.failed) verdict = "ours: " + ours.error;
        if (peer.failed) verdict = "peer: " + peer.error;
        rows.push_back({pair.ours, pair.peer, Format(ours.ns, 1), Format(peer.ns, 1), Format(ratio, 2), spread,
                        Format(ofMedians, 2), target, Format(floor, 2),
                        FormatAllocs(ours), FormatAllocs(peer), verdict});
    }

    if (markdown) {
        std::string line = "|";
        std::string rule = "|";
        for (const char* h : header) {
            line += std::string(" ") + h + " |";
            rule += "---|";
        }
        std::printf("%s\n%s\n", line.c_str(), rule.c_str());
        for (const auto& row : rows) {
            std::string text = "|";
            for (std::size_t i = 0; i < row.size(); ++i)
                text += " " + (i < 2 ? "`" + row[i] + "`" : row[i]) + " |";
            std::printf("%s\n", text.c_str());
        }
    } else {
        std::vector<std::size_t> width;
        for (const char* h : header) width.push_back(std::string(h).size());
        for (const auto& row : rows)
            for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
        auto print = [&](const std::vector<std::string>& cells) {
            std::string text;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                std::string cell = cells[i];
                std::string pad(width[i] - cell.size(), ' ');
                // Names and verdicts to the left, numbers to the right.
                text += (i < 2 || i + 1 == cells.size()) ? cell + pad : pad + cell;
                if (i + 1 < cells.size()) text += "  ";
            }
            std::printf("%s\n", text.c_str());
        };
        print(std::vector<std::string>(std::begin(header), std::end(header)));
        for (const auto& row : rows) print(row);
    }
    std::printf("\n%d of %d targets held (ratio of lower quartiles, ours with 0 allocations)", held, targets);
    if (unmeasured > 0) std::printf("; %d of them not measured in this run", unmeasured);
    std::printf(".\n");
    // Routing by address: what a Route costs a message for each route it holds.
    bool routes = false;
    for (const char* series : {"plain", "wildcard"}) {
        const Slope slope = RouteSlope(results, series);
        if (slope.points == 0) continue;
        if (!routes) std::printf("\nroutes that do not match (route/SERIES/N, 1 to 256 routes):\n");
        routes = true;
        const bool ok = !std::isnan(slope.perRoute) && slope.perRoute <= routeTargetNs;
        std::printf("  %-8s %s ns per route and message (target <= %s), %s ns a message besides, %d points: %s\n", series,
                    Format(slope.perRoute, 2).c_str(), Format(routeTargetNs, 0).c_str(), Format(slope.base, 1).c_str(),
                    slope.points, ok ? "ok" : "MISSED");
    }
    for (const json& b : merged["benchmarks"]) {
        if (b.value("run_name", b.value("name", "")) != "route/steps" || !b.contains("steps")) continue;
        const Measurement steps = find("route/steps");
        const double count = b["steps"].get<double>();
        if (!steps.failed && count > 0)
            std::printf("  matcher  %s ns per step (route/steps, %s steps a message; check weighs a step as 1 ns)\n",
                        Format(steps.ns / count, 2).c_str(), Format(count, 0).c_str());
        break;
    }
    std::printf("times: lower quartiles of the repetitions; spread: each side's interquartile range over its lower\n"
                "quartile (ours, peer); of medians: the ratio of the medians.\n"
                "host floor: the host calls our channel must make (*/host_calls/*, for Packetsmith with oscpack's\n"
                "stream added; for the readers the calls of the socket layer they are built on, udp/socket_layer/*)\n"
                "over the peer's time; no channel on this host can go below it.\n");
    return 0;
}
