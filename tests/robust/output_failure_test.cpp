// Outputs that cannot be written: a full disk, a missing folder, a folder
// in the way, a closed or full standard output. Each fails with exit status 1
// and a reason; a file that was there keeps its bytes; nothing is left behind.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "outcome.h"
#include "bounded_run.h"

namespace tavorin::robust {
namespace {

const std::string kPicture = std::string(BMPSUITE_DIR) + "/good/rgb24.bmp";
// Compared byte for byte after a failed run, so a truncated or partly overwritten file shows.
const std::string kOld = "the old program\r\n";

// The line begins with the picture's path even when the trouble lies with an output, whose path is
// then part of the reason.
std::string failureLine(const std::string& reason) {
    return "tavorin-convert: " + kPicture + ": " + reason;
}

struct Failure {
    test::Finished run;
    std::string line;
};

// Runs the converter and expects exit status 1 with exactly one error line. These are EXPECT
// checks, so the caller goes on after a mismatch; with no error line at all, the line stays empty
// and the caller's comparison fails instead of indexing an empty list.
Failure runFailing(const std::vector<std::string>& args, const Limits& limits = {}) {
    Failure f{runConverter(args, limits), {}};
    const auto lines = f.run.errLines();
    EXPECT_TRUE(f.run.exited && f.run.status == 1) << f.run.describe();
    EXPECT_EQ(lines.size(), 1u) << f.run.describe();
    if (!lines.empty()) f.line = lines[0];
    return f;
}

TEST(OutputFailure, AMissingFolderIsReported) {
    TempFolder dir;
    // The parent folder is never created, so the write fails with the system's text for a missing
    // path. The empty listing below also shows that the converter did not make the folder itself.
    const std::string output = dir / "no such folder/out.txt";
    const Failure f = runFailing({"-q", "-o", output, kPicture});
    EXPECT_EQ(f.line, failureLine("cannot write " + output + ": No such file or directory"));
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(OutputFailure, AFolderAsTargetIsLeftAlone) {
    TempFolder dir;
    const std::string folder = dir / "out.txt";
    fs::create_directory(folder);
    // A file inside shows whether the folder was emptied or replaced, which a check of its name
    // alone would miss.
    writeBytes(dir / "out.txt/inside", kOld);
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "without --force");
        std::vector<std::string> args{"-q", "-o", folder, kPicture};
        if (force) args.insert(args.begin(), "--force");
        const Failure f = runFailing(args);
        EXPECT_EQ(f.line, failureLine("output " + folder + " is a folder"));
        EXPECT_TRUE(fs::is_directory(folder));
        // A temporary file left beside the folder would appear here as a second name.
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.txt"});
        EXPECT_EQ(readBytes(dir / "out.txt/inside"), kOld);
    }
}

// A tiny tmpfs of our own, filled up. Mounting needs root (as in CI); where
// it is not permitted the tests skip.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        mountPoint_ = dir_ / "disk";
        fs::create_directory(mountPoint_);
        // The limits are small so that the fill loops end quickly: 64k is used up by 16 blocks of
        // 4096 bytes, and at most 16 inodes can exist.
        if (mount("tavorin-test", mountPoint_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                  "size=64k,nr_inodes=16,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        // TearDown runs after a skipped SetUp too, so this flag keeps it from unmounting what was
        // never mounted.
        mounted_ = true;
    }
    void TearDown() override {
        // MNT_DETACH takes the mount out of the tree even if something still holds it open. This
        // happens before dir_ is destroyed, as members outlive TearDown.
        if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
    }

    // Takes every free block, or every free inode.
    void fillBlocks() {
        std::ofstream filler(mountPoint_ + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Without the flush a block could wait in the stream's buffer, and the full disk would be
        // noticed late.
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    void fillInodes() {
        // The loop has no bound of its own and ends when a file cannot be created. The files stay
        // empty, so they use up inodes and not data blocks.
        for (int i = 0;; ++i) {
            std::ofstream f(mountPoint_ + "/inode" + std::to_string(i));
            if (!f) break;
        }
    }

    TempFolder dir_;
    std::string mountPoint_;
    bool mounted_ = false;
};

TEST_F(FullDisk, NewOutputFailsAndLeavesNothing) {
    for (const bool inodes : {false, true}) {
        SCOPED_TRACE(inodes ? "no free inode" : "no free block");
        if (inodes)
            fillInodes();
        else
            fillBlocks();
        // Taken after filling, so the filler files belong to the expected listing and only
        // something the converter adds or removes makes a difference.
        const auto before = namesIn(mountPoint_);
        const std::string output = mountPoint_ + "/out.txt";
        const Failure f = runFailing({"-q", "-o", output, kPicture});
        EXPECT_EQ(f.line, failureLine("cannot write " + output + ": No space left on device"));
        EXPECT_EQ(namesIn(mountPoint_), before);
        // Both rounds share one mount, so the filler must go before the next round; otherwise the
        // inode case would start with its blocks already full.
        for (const auto& name : before) fs::remove(mountPoint_ + "/" + name);
    }
}

TEST_F(FullDisk, AnExistingFileKeepsItsBytes) {
    const std::string output = mountPoint_ + "/out.txt";
    // The old file has to be written before the disk is filled, as there would be no room for it
    // afterwards.
    writeBytes(output, kOld);
    fillBlocks();
    const auto before = namesIn(mountPoint_);
    const Failure f = runFailing({"-q", "--force", "-o", output, kPicture});
    EXPECT_EQ(f.line, failureLine("cannot write " + output + ": No space left on device"));
    EXPECT_EQ(readBytes(output), kOld);
    EXPECT_EQ(namesIn(mountPoint_), before);
}

TEST_F(FullDisk, APreviewThatCannotBeWrittenFails) {
    fillBlocks();
    const std::string preview = mountPoint_ + "/preview.png";
    // The program goes to dir_, outside the full disk, so only the preview can run out of space.
    const Failure f = runFailing({"-q", "-o", dir_ / "out.txt", "-p", preview, kPicture});
    EXPECT_EQ(f.line, failureLine("cannot write " + preview + ": No space left on device"));
    EXPECT_FALSE(fs::exists(preview));
    // A failed picture leaves no output: the program is not written either.
    EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

TEST(OutputFailure, ClosedOrFullStandardOutputIsAFailure) {
    struct Case {
        test::Stream out;
        const char* reason;
    };
    // A closed descriptor and a full device fail with different system errors, so each case
    // carries the text it expects.
    for (const Case& c : {Case{test::Stream::closed(), "Bad file descriptor"},
                          Case{test::Stream::devFull(), "No space left on device"}}) {
        Limits limits;
        limits.out = c.out;
        const Failure f = runFailing({"-q", "-o", "-", kPicture}, limits);
        // The message speaks of standard output and does not repeat the "-" given as the name.
        EXPECT_EQ(f.line, failureLine(std::string("cannot write to standard output: ") + c.reason));
    }
}

}  // namespace
}  // namespace tavorin::robust
