// Publishing a picture's two files together, where the preview's name is
// taken after both were prepared (as by another program while the picture
// decoded): the program just made is taken back.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include "output/output_plan.h"
#include "temp_folder.h"

using namespace tavorin;
namespace fs = std::filesystem;

namespace {

TEST(PublishTogether, APreviewNameTakenMeanwhileLeavesNoProgram) {
    const test::TempFolder temp("tavorin-plan");
    const fs::path& dir = temp.path();
    const std::string program = (dir / "out.txt").string(), preview = (dir / "out.png").string();
    const auto write = [](std::ostream& out) { return static_cast<bool>(out << "bytes"); };

    PendingFile programFile, previewFile;
    ASSERT_FALSE(programFile.prepare(program, write, Existing::Keep));
    ASSERT_FALSE(previewFile.prepare(preview, write, Existing::Keep));
    std::ofstream(preview) << "theirs";

    const auto failure = cli::publishTogether(&programFile, program, &previewFile, preview);
    ASSERT_TRUE(failure);
    EXPECT_EQ(cli::describe(*failure),
              "preview " + preview + " already exists (use --force to replace it)");
    EXPECT_FALSE(fs::exists(program));
    EXPECT_EQ(test::readBytes(preview), "theirs");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
