// The command line's program files: the set-up when asked, the window's row
// statements or the optimiser's, as text or as one CAT record.
#include <sstream>
#include <utility>

#include "cat_file.h"
#include "optimise.h"
#include "program.h"
#include "screen_search.h"

namespace tavorin {

namespace {

std::vector<Statement> statementsFor(const ScreenGrid& grid, const ProgramSettings& settings) {
    const ProgramForm form{settings.format == ProgramFormat::Cat ? Spelling::Cat : Spelling::Text, settings.setup};
    return settings.optimise ? optimiseStatements(grid, form) : rowStatements(grid);
}

}  // namespace

std::size_t programSize(const ScreenGrid& grid, const ProgramSettings& settings) {
    return storedSize(programLines(statementsFor(grid, settings), settings.setup));
}

ProgramFile makeProgramFile(const ScreenGrid& grid, const ProgramSettings& settings, std::string_view name) {
    const bool cat = settings.format == ProgramFormat::Cat;
    const std::vector<Statement> statements = statementsFor(grid, settings);
    const std::vector<TokenLine> lines = programLines(statements, settings.setup);
    std::ostringstream out;
    if (cat)
        writeCatRecord(out, name, lines);
    else
        writeLines(out, lines, Spelling::Text);
    return {std::move(out).str(), static_cast<int>(statements.size()), storedSize(lines)};
}

}  // namespace tavorin
