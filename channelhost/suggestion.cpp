#include "channelhost/suggestion.h"

#include <algorithm>
#include <cctype>

namespace channelhost {

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edits from a to b, case aside, a swap of two neighbours counting as one (optimal string
// alignment distance).
std::size_t EditDistance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const bool same = Lower(a[i - 1]) == Lower(b[j - 1]);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[m];
}

}  // namespace

std::string ClosestName(std::string_view word, const std::vector<std::string>& names) {
    // Names longer than this are not what anyone types; the bound also keeps the work small.
    constexpr std::size_t longestCompared = 64;
    if (word.empty() || word.size() > longestCompared) return "";
    const std::size_t allowed = std::max<std::size_t>(1, word.size() / 3);
    std::string best;
    std::size_t bestDistance = allowed + 1;
    bool tie = false;
    for (const std::string& name : names) {
        if (name.size() > longestCompared) continue;
        const std::size_t d = EditDistance(word, name);
        if (d < bestDistance) {
            best = name;
            bestDistance = d;
            tie = false;
        } else if (d == bestDistance && name != best) {
            tie = true;
        }
    }
    return tie || bestDistance > allowed ? "" : best;
}

}  // namespace channelhost
