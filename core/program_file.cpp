// The command line's program files: the set-up when asked, the window's row
// statements or the optimiser's, as text or as one CAT record.
#include <sstream>
#include <utility>

#include "cat_file.h"
#include "optimise.h"
#include "program.h"

namespace tavorin {

ProgramFile makeProgramFile(const ScreenGrid& grid, const ProgramSettings& settings, std::string_view name) {
    const bool cat = settings.format == ProgramFormat::Cat;
    const ProgramForm form{cat ? Spelling::Cat : Spelling::Text, settings.setup};
    const std::vector<Statement> statements =
        settings.optimise ? optimiseStatements(grid, form) : rowStatements(grid);
    const std::vector<TokenLine> lines = programLines(statements, settings.setup);
    std::ostringstream out;
    if (cat)
        writeCatRecord(out, name, lines);
    else
        writeLines(out, lines, Spelling::Text);
    return {std::move(out).str(), static_cast<int>(statements.size()), storedSize(lines)};
}

}  // namespace tavorin
