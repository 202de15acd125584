// Picture records and StoPict: the writer against bit positions worked by
// hand from the published layout, and against the independent readers in
// tests/support on random screens.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cat_reader.h"
#include "picture_reader.h"
#include "program_reader.h"
#include "screen_grid.h"
#include "tavorin/tavorin.h"

using namespace tavorin;

namespace {

ProgramFile pictureOf(const ScreenGrid& grid, int memory = 1) {
    ProgramSettings settings;
    settings.format = ProgramFormat::PictureRecord;
    settings.pictureMemory = memory;
    return makeProgramFile(screenOf(grid), settings);
}

std::vector<std::string> crLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

constexpr const char* kHeader =
    "%Header Record\r\nFormat:IMG\r\nCommunication SW:0\r\nData Type:PC\r\nHeight:64\r\nWidth:128\r\n"
    "Data Name:Picture3\r\nGroup Name:\r\nStart Position:DR\r\nDirection:U\r\nByte Direction:W\r\n"
    "Bit Weight:F\r\nColors:4\r\nSheets:1\r\nOption1:\r\nOption2:\r\nOption3:\r\nOption4:\r\n%Data Record\r\n";
// 19 header lines, four sheets of a Sheet line, a Color line and 64 lines
// of hexadecimal, %End.
constexpr std::size_t kRecordLines = 19 + 4 * (2 + 64) + 1;
constexpr std::size_t kFirstSheetLine = 19 + 2;  // 0-based: the first line of Color:1's hexadecimal
const std::string kZeroLine(32, '0');

// The hexadecimal line of sheet `colour` (1..4) that holds sheet byte `index`.
std::string sheetLine(const std::vector<std::string>& lines, int colour, int index) {
    return lines.at(kFirstSheetLine + static_cast<std::size_t>(colour - 1) * 66 + static_cast<std::size_t>(index / 16));
}

TEST(PictureRecord, HeaderSheetsAndLineEnds) {
    const auto grid = std::make_unique<ScreenGrid>();
    const ProgramFile file = pictureOf(*grid, 3);
    EXPECT_EQ(file.bytes.substr(0, std::string(kHeader).size()), kHeader);
    const std::vector<std::string> lines = crLfLines(file.bytes);
    ASSERT_EQ(lines.size(), kRecordLines);
    // Every line ends in CR LF and no CR or LF stands alone.
    std::size_t crLf = 0;
    for (std::size_t at = 0; (at = file.bytes.find("\r\n", at)) != std::string::npos; at += 2) ++crLf;
    EXPECT_EQ(crLf, kRecordLines);
    EXPECT_EQ(file.bytes.size() - 2 * crLf, [&] {
        std::size_t chars = 0;
        for (const std::string& l : lines) chars += l.size();
        return chars;
    }());
    for (int colour = 1; colour <= 4; ++colour) {
        const std::size_t at = kFirstSheetLine - 2 + static_cast<std::size_t>(colour - 1) * 66;
        EXPECT_EQ(lines[at], "Sheet:1");
        EXPECT_EQ(lines[at + 1], "Color:" + std::to_string(colour));
        for (int i = 0; i < 64; ++i) EXPECT_EQ(lines[at + 2 + i], kZeroLine) << colour << " " << i;
    }
    EXPECT_EQ(lines.back(), "%End");
    EXPECT_EQ(file.storedSize, kPictureStoredSize);
    EXPECT_EQ(file.pictureMemory, 3);
    EXPECT_EQ(file.statements, 0);
}

// Byte index (15 - X / 8) * 64 + (63 - R), bit 0x80 >> (X % 8), for sheet
// column X = x - 1 and row R = y - 1; orange is sheet 1, blue 2, green 3.
TEST(PictureRecord, BitsLieWhereTheLayoutPutsThem) {
    struct Case {
        const char* what;
        ColourCode colour;
        int x, y;
        int sheet, index;
        const char* byteHex;
    };
    const Case cases[] = {
        {"top-left, blue", kBlue, 1, 1, 2, 15 * 64 + 63, "80"},
        {"bottom-right of the screen, orange", kOrange, 127, 63, 1, 0 * 64 + 1, "02"},
        {"second strip's first column, green", kGreen, 9, 1, 3, 14 * 64 + 63, "80"},
        {"eighth column of the first strip", kBlue, 8, 2, 2, 15 * 64 + 62, "01"},
        {"the middle", kOrange, 64, 32, 1, 8 * 64 + 32, "01"},
    };
    for (const Case& c : cases) {
        auto grid = std::make_unique<ScreenGrid>();
        (*grid)[c.x][c.y] = c.colour;
        const std::vector<std::string> lines = crLfLines(pictureOf(*grid).bytes);
        for (int sheet = 1; sheet <= 4; ++sheet)
            for (int index = 0; index < 1024; index += 16) {
                std::string want = kZeroLine;
                if (sheet == c.sheet && index / 16 == c.index / 16)
                    want.replace(static_cast<std::size_t>(c.index % 16) * 2, 2, c.byteHex);
                ASSERT_EQ(sheetLine(lines, sheet, index), want) << c.what << ", sheet " << sheet << ", byte " << index;
            }
    }
}

// Random screens in both modes, margins and the cells beyond the screen
// filled too: the reader gives back exactly the screen cells, the sheet's
// last column and row clear, and the hexadecimal in upper case.
TEST(PictureRecord, RandomScreensReadBackToTheSameCells) {
    std::mt19937 rng(1806);
    for (int round = 0; round < 60; ++round) {
        const bool colour = round % 2 == 1;
        auto grid = std::make_unique<ScreenGrid>();
        std::uniform_int_distribution<int> pick(0, colour ? 3 : 1);
        for (auto& column : *grid)
            for (auto& cell : column) cell = pick(rng);
        const int memory = 1 + round % kPictureMemories;
        const ProgramFile file = pictureOf(*grid, memory);

        const test::PictureFile read = test::readPictureFile(file.bytes);
        ASSERT_TRUE(read) << "round " << round << ": " << read.error;
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(read.records[0].memory, memory);
        const ScreenGrid& screen = read.records[0].screen;
        ASSERT_EQ(test::compareScreens(*grid, screen), "") << "round " << round;
        for (int x = 1; x <= 128; ++x) EXPECT_EQ(screen[x][64], kBlank) << "round " << round << ", x " << x;
        for (int y = 1; y <= 64; ++y) EXPECT_EQ(screen[128][y], kBlank) << "round " << round << ", y " << y;
        std::string hex;
        for (const std::string& line : crLfLines(file.bytes))
            if (line.size() == 32) hex += line;
        EXPECT_EQ(hex.size(), 4u * 64 * 32) << "round " << round;
        EXPECT_EQ(hex.find_first_of("abcdef"), std::string::npos) << "round " << round;
        EXPECT_NE(hex.find_first_of("ABCDEF"), std::string::npos) << "round " << round;
    }
}

// StoPict ends the program in either form; its stored size and spelling are
// those of the calculator's token list, as the readers know it.
TEST(StorePicture, EndsTheProgram) {
    auto grid = std::make_unique<ScreenGrid>();
    (*grid)[5][7] = kGreen;
    (*grid)[6][7] = kGreen;
    ProgramSettings text;
    text.storePicture = 2;
    const ProgramFile plain = makeProgramFile(screenOf(*grid), text);
    EXPECT_EQ(plain.bytes, "Green F-Line 5,7,6,7\r\nStoPict 2\r\n");
    // 2 + 2 + 7, a line end, StoPict 2 + one digit.
    EXPECT_EQ(plain.storedSize, 11u + 1 + 3);
    EXPECT_EQ(plain.statements, 1);

    const ProgramFile alone = makeProgramFile(Screen{}, text);
    EXPECT_EQ(alone.bytes, "StoPict 2\r\n");
    EXPECT_EQ(alone.storedSize, 3u);

    ProgramSettings cat;
    cat.format = ProgramFormat::Cat;
    cat.setup = true;
    cat.optimise = true;
    cat.storePicture = 6;
    const ProgramFile record = makeProgramFile(screenOf(*grid), cat, "PIC");
    const test::CatFile file = test::readCatFile(record.bytes);
    ASSERT_TRUE(file) << file.error;
    const std::vector<test::CalcLine>& lines = file.records.at(0).lines;
    EXPECT_EQ(lines.back().text(), "StoPict 6");
    EXPECT_NE(record.bytes.find("\r\n\\StoPict 6\r\n%End\r\n"), std::string::npos);
    EXPECT_EQ(record.storedSize, test::storedSize(lines));
    auto drawn = std::make_unique<ScreenGrid>();
    const test::Run run = test::runProgram(lines, *drawn);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.storedPicture, 6);
    EXPECT_EQ(test::compareScreens(*grid, *drawn), "");
}

}  // namespace
