// The best screen for a program of a given size: a rate-distortion descent
// that lowers error + lambda * bytes, lambda bisected until the program fits.
//
// The error is the perceptual one (perceptual_error.h): the blurred
// difference between the target and the screen, kept up to date cell by cell.
// A descent re-chooses every row, then every column, each exactly by dynamic
// programming over its cells: the blur couples cells up to 2 * kBlurReach
// apart, so the state of a line's programming is the choice of its last
// 2 * kBlurReach cells. In Colour each cell chooses between its colour and
// one other (the one that lowers the error most on its own, and in a last
// descent the second best), so every line step is exact over two choices a
// cell. The bytes a line costs are those of the program as it is written:
// the row statements of the plain program, or, with the optimiser, the runs
// along the line that the current cover does not already draw across it. At
// small sizes in Colour a texture term keeps the screen from turning into
// long lines.
#pragma once

#include <cstddef>
#include <vector>

#include "perceptual_error.h"
#include "picture.h"
#include "tavorin/tavorin.h"

namespace tavorin {

// The stored size on the calculator of the program that settings write for
// grid: what --max-size counts.
std::size_t programSize(const ScreenGrid& grid, const ProgramSettings& settings);

// The weight of the texture term (the errors of blurs along rows alone and
// along columns alone, which lines of one colour do not pass) for a size;
// none in Monochrome.
double textureWeight(DisplayMode mode, std::size_t budget, const CellArea& cells);

// One descent at lambda (in squared error per byte), the texture term
// weighted by `texture`: `rounds` times every row, then every column,
// re-chosen. Cells outside `cells` keep their code. Returns the sum of
// squares of the blurred difference it reaches.
double descend(const ErrorModel& model, const LightMap& target, const CellArea& cells,
               const ProgramSettings& settings, double lambda, double texture, int rounds, ScreenGrid& grid);

struct SearchOutcome {
    std::size_t storedSize = 0;  // programSize of the screen found
    double error = 0;            // the model's error of it
    int descents = 0;
};

// The screen of least error whose program fits `budget` bytes: starting at
// each lambda from the best of `starts` for it, bisecting lambda, then
// spending what the bisection left of the budget on the lines of further
// descents, as many as fit. The
// blank screen (within `cells`) must fit; it is the answer when nothing
// better does. Deterministic: the same inputs give the same screen.
SearchOutcome searchScreen(const ErrorModel& model, const LightMap& target, const CellArea& cells,
                           const std::vector<ScreenGrid>& starts, const ProgramSettings& settings,
                           std::size_t budget, ScreenGrid& grid);

}  // namespace tavorin
