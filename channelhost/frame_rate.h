#pragma once
#include <string>

// How fast a run's frames come: the command line's --rate and a graph file's "rate" follow the
// same rule.
namespace channelhost {

// Frames per second when neither the command line nor the graph says.
inline constexpr double defaultRate = 60.0;
// The slowest rate: one frame in about 31 years. The period of a slower one would overflow the
// clock's count of nanoseconds.
inline constexpr double minRate = 1e-9;

// Why `rate` frames per second cannot run, or an empty text when it can: 0 (as fast as
// possible), or a finite number from minRate up.
std::string RateProblem(double rate);

}  // namespace channelhost
