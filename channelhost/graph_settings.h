#pragma once
#include <string>
#include <vector>

#include "channelhost/json_fields.h"
#include "channelhost/problems.h"

// The command line's --set NAME=VALUE: a host Value or Text of the graph starts with another
// value for one run, without an edit of the file.
namespace channelhost {

// Writes each "NAME=VALUE" of `settings` into the graph file `root` as if the file said it: the
// "value" of the Value channel NAME (VALUE must be a number) or the "text" of the Text channel
// NAME, so that every check of the field applies to it. One problem for each setting that is
// no NAME=VALUE, names no channel, names one of another type, or gives a Value no number.
void ApplySettings(Json& root, const std::vector<std::string>& settings, ProblemList& problems);

}  // namespace channelhost
