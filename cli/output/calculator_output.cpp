/*
 * Turns a program's stored size and its drawn screen into what the user is told: a failure past
 * the limit the user set, a warning past a ceiling, or a warning that nothing would show. No state
 * is kept between calls. The two size checks exclude each other, since a limit silences the
 * warning and the lack of one silences the failure.
 */
#include "output/calculator_output.h"

#include "tavorin/tavorin.h"

namespace tavorin::cli {

namespace {

std::string takes(std::uint64_t storedSize, bool several) {
    return std::string(several ? "the programs take " : "the program takes ") + std::to_string(storedSize) +
           " bytes on the calculator" + (several ? " together" : "");
}

}  // namespace

// A size equal to the limit passes: with a limit of 1000, a stored size of 1000 gives nothing and
// 1001 gives the failure.
std::optional<Failure> sizeFailure(std::uint64_t storedSize, std::optional<std::uint64_t> maxSize, bool several) {
    if (!maxSize || storedSize <= *maxSize) return std::nullopt;
    return Failure{Failure::Kind::OverLimit,
                   takes(storedSize, several) + ", more than --max-size " + std::to_string(*maxSize)};
}

std::optional<std::string> sizeWarning(std::uint64_t storedSize, std::optional<std::uint64_t> maxSize,
                                       bool optimised, bool several, std::uint64_t ceiling) {
    if (maxSize || storedSize <= ceiling) return std::nullopt;
    const std::string where = ceiling == kSmallModelCeiling ? "what the GRAPH 65 models of 32 KiB hold, about "
                                                            : "the GRAPH 65's practical ceiling of about ";
    return takes(storedSize, several) + ", more than " + where + std::to_string(ceiling) + " bytes" +
           (optimised ? "" : "; --optimise may make it smaller");
}

// Cells are numbered from 1 in both directions. A cell counts as drawn when its value lies from
// kBlue to kOrange, so the test relies on the order of those constants.
bool blankScreen(const Screen& screen) {
    for (int x = 1; x <= kScreenColumns; ++x)
        for (int y = 1; y <= kScreenRows; ++y)
            if (screen(x, y) >= kBlue && screen(x, y) <= kOrange) return false;
    return true;
}

std::string nothingDrawnWarning(const ScreenOptions& screen, bool picture) {
    const bool rules = rulesDecide(screen);
    std::string hint;
    if (screen.mode == DisplayMode::Colour)
        hint = rules ? "--threshold, or --mode monochrome --invert" : "--mode monochrome --invert";
    else if (screen.invert)
        hint = rules ? "--threshold, or leave out --invert" : "leaving out --invert";
    else
        hint = rules ? "--invert or --threshold" : "--invert";
    return std::string(picture ? "the picture shows nothing" : "the program draws nothing") +
           ": every cell is blank (try " + hint + ")";
}

}  // namespace tavorin::cli
