#pragma once
#include <string>
#include <string_view>
#include <vector>

// "Did you mean": the one name a mistyped word most likely stands for.
namespace channelhost {

// The name of `names` closest to `word`, or an empty text when none is close: the same but for
// case ("portcatch"), or within a few edits (a letter left out, added, changed or two swapped;
// one for a short word, a third of its length for a long one). A tie between names gives none.
std::string ClosestName(std::string_view word, const std::vector<std::string>& names);

}  // namespace channelhost
