/*
 * Runs writeCodeFile and replaceFile on real files in a private folder, checking the bytes
 * written, the error returned and what is left behind. Each test starts from the same small
 * two-colour grid and an empty folder. Listing the whole folder afterwards is what reveals a stray
 * temporary file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>

#include "code_file.h"
#include "replace_file.h"
#include "screen_grid.h"
#include "temp_folder.h"
#include "tavorin/tavorin.h"

using namespace tavorin;
namespace fs = std::filesystem;

namespace {

using test::namesIn;
using test::readBytes;
using test::writeBytes;

class CodeFile : public ::testing::Test {
protected:
    test::TempFolder folder{"tavorin-codefile"};
    // Refers into folder, so folder has to stay declared before it.
    const fs::path& dir = folder.path();

    std::unique_ptr<ScreenGrid> grid = std::make_unique<ScreenGrid>();

    void SetUp() override {
        // Seven cells in a row should become one line statement, and the lone orange cell a line
        // whose ends coincide.
        for (int x = 3; x <= 9; ++x) (*grid)[x][2] = kBlue;
        (*grid)[50][40] = kOrange;
    }
    std::string expected() const { return makeProgramFile(screenOf(*grid), {}).bytes; }
};

TEST_F(CodeFile, WritesTheProgram) {
    const auto target = dir / "prog.txt";
    const std::error_code ec = writeCodeFile(target.string(), *grid);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(readBytes(target), expected());
    // The literal text pins the format itself, which a comparison with makeProgramFile's own
    // output could not do.
    EXPECT_EQ(readBytes(target), "F-Line 3,2,9,2\r\nOrange F-Line 50,40,50,40\r\n");
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"prog.txt"});
}

TEST_F(CodeFile, ReplacesAnExistingFileWhole) {
    const auto target = dir / "prog.txt";
    // Far longer than the 43 bytes of the new program, so any old tail left in place would show.
    writeBytes(target, std::string(5000, 'x'));
    ASSERT_FALSE(writeCodeFile(target.string(), *grid));
    EXPECT_EQ(readBytes(target), expected());
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"prog.txt"});
}

TEST_F(CodeFile, BlankScreenGivesAnEmptyFile) {
    const auto target = dir / "empty.txt";
    // Old contents tell a file that was emptied from one that was never touched.
    writeBytes(target, "old");
    auto blank = std::make_unique<ScreenGrid>();
    ASSERT_FALSE(writeCodeFile(target.string(), *blank));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(CodeFile, MissingFolderFailsAndCreatesNothing) {
    const std::error_code ec = writeCodeFile((dir / "no-such" / "prog.txt").string(), *grid);
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_TRUE(namesIn(dir).empty());
}

TEST_F(CodeFile, FolderAsTargetFailsAndLeavesNoTemporary) {
    fs::create_directory(dir / "sub");
    // A file inside makes the folder non-empty and shows that its contents survive the failed
    // write.
    writeBytes(dir / "sub" / "keep", "k");
    EXPECT_TRUE(writeCodeFile((dir / "sub").string(), *grid));
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"sub"});
    EXPECT_EQ(readBytes(dir / "sub" / "keep"), "k");
}

TEST_F(CodeFile, FailedWriteLeavesTheOldFileIntact) {
    const auto target = dir / "prog.txt";
    writeBytes(target, "old contents\r\n");
    // The two writers fail in different ways: this one reports success on a stream gone bad, the
    // other returns false on a good stream.
    const auto failing = [](std::ostream& out) {
        out << "partial";
        out.setstate(std::ios::badbit);
        return true;
    };
    const auto abandoning = [](std::ostream& out) {
        out << "partial";
        return false;
    };
    // The lambdas have different types, so std::function lets one loop run both.
    for (const auto& writer : {std::function<bool(std::ostream&)>(failing),
                               std::function<bool(std::ostream&)>(abandoning)}) {
        EXPECT_TRUE(replaceFile(target.string(), writer));
        EXPECT_EQ(readBytes(target), "old contents\r\n");
        EXPECT_EQ(namesIn(dir), std::set<std::string>{"prog.txt"});
    }
}

}  // namespace
