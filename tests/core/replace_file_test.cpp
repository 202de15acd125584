// Publishing without replacing, taking a new file back, and targets that are
// written into rather than replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>

#include "replace_file.h"
#include "temp_folder.h"

using namespace tavorin;
namespace fs = std::filesystem;

namespace {

using test::namesIn;
using test::readBytes;
using test::writeBytes;

class ReplaceFile : public ::testing::Test {
protected:
    test::TempFolder folder{"tavorin-replace"};
    const fs::path& dir = folder.path();

    std::string target = (dir / "file").string();

    static bool writeNew(std::ostream& out) { return static_cast<bool>(out << "new"); }
};

TEST_F(ReplaceFile, KeepRefusesAFileThatIsThereOrAppearsBeforeTheCommit) {
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "appears after prepare" : "there before prepare");
        fs::remove(target);
        if (!late) writeBytes(target, "old");
        PendingFile file;
        std::error_code ec = file.prepare(target, writeNew, Existing::Keep);
        if (late) {
            ASSERT_FALSE(ec) << ec.message();
            writeBytes(target, "old");
            ec = file.commit();
        }
        EXPECT_EQ(ec, std::errc::file_exists);
        EXPECT_EQ(readBytes(target), "old");
        EXPECT_EQ(namesIn(dir), std::set<std::string>{"file"});
    }
}

TEST_F(ReplaceFile, WithdrawTakesBackOnlyANewFileThatIsStillItsOwn) {
    struct Case {
        const char* what;
        Existing existing;
        const char* before;  // the target's bytes before, or null for none
        bool replacedAfter;  // someone else's file is put there after the commit
        bool withdrawn;
    };
    for (const Case& c : {Case{"new, kept", Existing::Keep, nullptr, false, true},
                          Case{"new, replacing", Existing::Replace, nullptr, false, true},
                          Case{"replaced a file", Existing::Replace, "old", false, false},
                          Case{"someone else's since", Existing::Keep, nullptr, true, false}}) {
        SCOPED_TRACE(c.what);
        fs::remove(target);
        if (c.before) writeBytes(target, c.before);
        PendingFile file;
        ASSERT_FALSE(file.prepare(target, writeNew, c.existing));
        ASSERT_FALSE(file.commit());
        if (c.replacedAfter) {
            writeBytes(dir / "theirs", "theirs");
            fs::rename(dir / "theirs", target);
        }
        EXPECT_EQ(file.withdraw(), c.withdrawn);
        EXPECT_EQ(fs::exists(target), !c.withdrawn);
        EXPECT_EQ(namesIn(dir), c.withdrawn ? std::set<std::string>{} : std::set<std::string>{"file"});
    }
}

// A FIFO is written into when it may be replaced, and left alone when not.
TEST_F(ReplaceFile, AFifoIsWrittenIntoNotReplaced) {
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    const int reader = open(target.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(replaceFile(target, writeNew, Existing::Keep), std::errc::file_exists);
    EXPECT_FALSE(replaceFile(target, writeNew, Existing::Replace));
    char got[16] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 3);
    close(reader);
    EXPECT_EQ(std::string(got), "new");
    EXPECT_TRUE(fs::is_fifo(target));
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"file"});
}

// A FIFO that no process reads fails when prepared, without waiting for a
// reader; one whose reader has gone fails on commit, with an error to
// report, not a SIGPIPE that ends the process.
TEST_F(ReplaceFile, AFifoWithoutItsReaderIsAFailure) {
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    PendingFile file;
    EXPECT_EQ(file.prepare(target, writeNew, Existing::Replace), std::errc::no_such_device_or_address);
    const int reader = open(target.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_FALSE(file.prepare(target, writeNew, Existing::Replace));
    close(reader);
    EXPECT_EQ(file.commit(), std::errc::broken_pipe);
    EXPECT_TRUE(fs::is_fifo(target));
}

TEST_F(ReplaceFile, AFolderIsNeverATarget) {
    fs::create_directory(target);
    for (const Existing existing : {Existing::Keep, Existing::Replace})
        EXPECT_EQ(replaceFile(target, writeNew, existing), std::errc::is_a_directory);
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"file"});
}

}  // namespace
