// Program files, the window's and the command line's: the set-up when asked, the row
// statements or the optimiser's, as text or as one CAT record, and the
// screen itself as a CAT picture record.
#include <sstream>
#include <utility>

#include "cat_file.h"
#include "optimise.h"
#include "picture_record.h"
#include "program.h"

namespace tavorin {

namespace {

ProgramFile pictureFile(const ScreenGrid& grid, int memory) {
    std::ostringstream out;
    writePictureRecord(out, memory, grid);
    return {std::move(out).str(), 0, kPictureStoredSize, memory};
}

}  // namespace

// The window's program is the default program file: one writer for both.
std::string programText(const ScreenGrid& grid) { return makeProgramFile(grid, {}).bytes; }

ProgramFile makeProgramFile(const ScreenGrid& grid, const ProgramSettings& settings, std::string_view name) {
    if (settings.format == ProgramFormat::PictureRecord) return pictureFile(grid, settings.pictureMemory);
    const bool cat = settings.format == ProgramFormat::Cat;
    const ProgramForm form{cat ? Spelling::Cat : Spelling::Text, settings.setup};
    const std::vector<Statement> statements =
        settings.optimise ? optimiseStatements(grid, form) : rowStatements(grid);
    std::vector<TokenLine> lines = programLines(statements, settings.setup);
    if (settings.storePicture != 0) lines.push_back(storePictureLine(settings.storePicture));
    std::ostringstream out;
    if (cat)
        writeCatRecord(out, name, lines);
    else
        writeLines(out, lines, Spelling::Text);
    return {std::move(out).str(), static_cast<int>(statements.size()), storedSize(lines)};
}

}  // namespace tavorin
