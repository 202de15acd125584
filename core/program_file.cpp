// Program files, the window's and the command line's: the set-up when asked, the row
// statements or the optimiser's, as text or as one CAT record, and the
// screen itself as a CAT picture record.
#include <sstream>
#include <utility>

#include "cat_file.h"
#include "optimise.h"
#include "picture_record.h"
#include "program.h"
#include "screen_grid.h"
#include "screen_search.h"

namespace tavorin {

namespace {

ProgramFile pictureFile(const ScreenGrid& grid, int memory) {
    std::ostringstream out;
    writePictureRecord(out, memory, grid);
    return {std::move(out).str(), 0, kPictureStoredSize, memory};
}

// The program's lines for a drawing program; statements: how many draw.
std::vector<TokenLine> programLinesFor(const ScreenGrid& grid, const ProgramSettings& settings, int& statements) {
    const ProgramForm form{settings.format == ProgramFormat::Cat ? Spelling::Cat : Spelling::Text, settings.setup};
    const std::vector<Statement> drawn = settings.optimise ? optimiseStatements(grid, form) : rowStatements(grid);
    statements = static_cast<int>(drawn.size());
    std::vector<TokenLine> lines = programLines(drawn, settings.setup);
    if (settings.storePicture != 0) lines.push_back(storePictureLine(settings.storePicture));
    return lines;
}

}  // namespace

std::size_t programSize(const ScreenGrid& grid, const ProgramSettings& settings) {
    if (settings.format == ProgramFormat::PictureRecord) return kPictureStoredSize;
    int statements = 0;
    return storedSize(programLinesFor(grid, settings, statements));
}

// The window's program is the default program file: one writer for both.
std::string programText(const ScreenGrid& grid) { return makeProgramFile(grid, {}).bytes; }

ProgramFile makeProgramFile(const ScreenGrid& grid, const ProgramSettings& settings, std::string_view name) {
    if (settings.format == ProgramFormat::PictureRecord) return pictureFile(grid, settings.pictureMemory);
    const bool cat = settings.format == ProgramFormat::Cat;
    int statements = 0;
    const std::vector<TokenLine> lines = programLinesFor(grid, settings, statements);
    std::ostringstream out;
    if (cat)
        writeCatRecord(out, name, lines);
    else
        writeLines(out, lines, Spelling::Text);
    return {std::move(out).str(), statements, storedSize(lines)};
}

}  // namespace tavorin
