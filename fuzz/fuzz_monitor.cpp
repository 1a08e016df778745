// The monitor's view of any datagram: every byte string, shown as text and as JSON lines.
// Besides not crashing: both forms give the same number of lines, at least one, each ending in a
// newline and starting with the sender; every JSON line is a valid JSON object; nothing throws.
#include <nlohmann/json.hpp>
#include <string>

#include "channelhost/tools/osc_describe.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using channelhost::tools::LineFormat;
    const std::string from = "127.0.0.1:50123";
    std::string text;
    std::string json;
    channelhost::tools::DescribeDatagram(text, data, size, from, LineFormat::text, 0xEED6A88A00000000u);
    channelhost::tools::DescribeDatagram(json, data, size, from, LineFormat::json, 0xEED6A88A00000000u);
    FUZZ_CHECK(!text.empty() && text.back() == '\n');
    FUZZ_CHECK(!json.empty() && json.back() == '\n');
    std::size_t textLines = 0;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        FUZZ_CHECK(text.compare(start, from.size() + 1, from + " ") == 0);
        ++textLines;
    }
    std::size_t jsonLines = 0;
    for (std::size_t start = 0, end; (end = json.find('\n', start)) != std::string::npos; start = end + 1) {
        const nlohmann::json line = nlohmann::json::parse(json.begin() + static_cast<std::ptrdiff_t>(start),
                                                          json.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
        FUZZ_CHECK(line.is_object() && line.value("from", "") == from);
        ++jsonLines;
    }
    FUZZ_CHECK(textLines == jsonLines);
    return 0;
}
