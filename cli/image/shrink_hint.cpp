#include "image/shrink_hint.h"

namespace tavorin::cli {

namespace {

// The whole side that gives `frame` cells kSamplesPerCell pixels each over
// the `source` part of a side of `side` pixels.
unsigned long neededSide(unsigned long side, int source, int frame) {
    const unsigned long long wanted = static_cast<unsigned long long>(kSamplesPerCell) * frame * side;
    return static_cast<unsigned long>((wanted + source - 1) / source);
}

}  // namespace

DecodeSize shrinkHint(unsigned long width, unsigned long height, bool turned, Fit fit) {
    const unsigned long across = turned ? height : width, down = turned ? width : height;
    const FitPlan plan = planFit(fit, across, down);
    const unsigned long needAcross = neededSide(across, plan.source.width, plan.frame.width);
    const unsigned long needDown = neededSide(down, plan.source.height, plan.frame.height);
    const DecodeSize stored = turned ? DecodeSize{needDown, needAcross} : DecodeSize{needAcross, needDown};
    if (width < stored.width || height < stored.height) return {};
    return stored;
}

}  // namespace tavorin::cli
