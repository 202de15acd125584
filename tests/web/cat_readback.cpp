// Reads a CAT file back with the test toolkit's readers, for the browser
// tests: one line a record, "NAME CELLS STORED", CELLS the colour codes of
// the screen's rows 1 to 63, columns 1 to 127 (8001 digits). A program's
// record is run on the toolkit's model of the screen, STORED the Picture
// memory its StoPict fills (0 when none); a file of picture records gives
// "PictureN CELLS N". Exit status 1 and the reason on standard error when
// the file does not read or a program does not run.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "cat_reader.h"
#include "picture_reader.h"

namespace {

void print(const std::string& name, const tavorin::ScreenGrid& grid, int stored) {
    std::string cells;
    for (int y = 1; y <= tavorin::kScreenRows; ++y)
        for (int x = 1; x <= tavorin::kScreenColumns; ++x) cells += static_cast<char>('0' + grid[x][y]);
    std::cout << name << ' ' << cells << ' ' << stored << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tavorin-cat-readback FILE.cat\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.find("Data Name:Picture") != std::string::npos) {
        const tavorin::test::PictureFile pictures = tavorin::test::readPictureFile(bytes);
        if (!pictures) {
            std::cerr << argv[1] << ": " << pictures.error << "\n";
            return 1;
        }
        for (const tavorin::test::PictureMemory& record : pictures.records)
            print("Picture" + std::to_string(record.memory), record.screen, record.memory);
        return 0;
    }
    const tavorin::test::CatFile file = tavorin::test::readCatFile(bytes);
    if (!file) {
        std::cerr << argv[1] << ": " << file.error << "\n";
        return 1;
    }
    for (const tavorin::test::CatRecord& record : file.records) {
        tavorin::ScreenGrid grid;
        const tavorin::test::Run run = tavorin::test::runProgram(record.lines, grid);
        if (!run.error.empty()) {
            std::cerr << record.name << ": " << run.error << "\n";
            return 1;
        }
        print(record.name, grid, run.storedPicture);
    }
    return 0;
}
