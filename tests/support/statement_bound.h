// The independent check of the optimiser's count: the size of a maximum
// matching between row runs and column runs of one colour (one edge per
// cell), summed over the colours. Matched cells share no run, so no program
// draws the screen in fewer statements; König's theorem says the optimiser's
// minimum cover meets it. The optimiser itself needs no matching (its cover
// comes from a minimum cut), so this lives with the tests.
#pragma once

#include "tavorin/tavorin.h"

namespace tavorin::test {

int minimumStatementCount(const ScreenGrid& grid);

}  // namespace tavorin::test
