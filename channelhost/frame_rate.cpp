/*
 * Checks a frame rate and words its refusal.
 */
#include "channelhost/frame_rate.h"

#include <cmath>

namespace channelhost {

std::string RateProblem(double rate) {
    // NaN would pass the comparisons here and below unnoticed, hence isfinite comes first.
    if (!std::isfinite(rate) || rate < 0.0) return "must be a number of frames per second, 0 or more";
    if (rate > 0.0 && rate < minRate)
        return "must be 0 or at least 1e-09 frames per second (one frame in about 31 years); a slower "
               "rate's frame period cannot be counted";
    return "";
}

}  // namespace channelhost
