// What the converter may write: nothing it was not asked to replace, even a
// file that appears while the picture decodes; the preview under the same
// rules as the program; no two pictures of a run on one file; devices and
// FIFOs written into, never replaced; permissions kept; any name the file
// system accepts. A refused picture is one line and leaves nothing behind.
#include <gtest/gtest.h>

#include <Magick++.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <latch>
#include <thread>

#include "noise_picture.h"
#include "bounded_run.h"

namespace tavorin::robust {
namespace {

const std::string kPicture = std::string(BMPSUITE_DIR) + "/good/rgb24.bmp";
const std::string kOther = std::string(BMPSUITE_DIR) + "/good/pal1.bmp";
const std::string kOld = "the old file\r\n";

// A guard against a converter that hangs, not a measure of speed.
Limits patient() {
    Limits limits;
    limits.seconds = 120;
    return limits;
}

// The program the converter writes for picture, taken from standard output.
std::string programOf(const std::string& picture) {
    const test::Finished run = runConverter({"-q", "-o", "-", picture}, patient());
    EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
    return run.out;
}

void expectRefused(const test::Finished& run, const std::string& picture, const std::string& reason) {
    EXPECT_TRUE(run.exited && run.status == 1) << run.describe();
    EXPECT_EQ(run.errLines(), std::vector<std::string>{"tavorin-convert: " + picture + ": " + reason})
        << run.describe();
}

std::string alreadyExists(const std::string& role, const std::string& path) {
    return role + " " + path + " already exists (use --force to replace it)";
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST(OutputSafety, AnExistingFileIsNotReplacedWithoutForce) {
    struct Case {
        const char* what;
        std::function<void(const TempFolder&, const std::string&)> make;
    };
    const Case cases[] = {
        {"a file", [](const TempFolder&, const std::string& at) { writeBytes(at, kOld); }},
        {"a link to a file",
         [](const TempFolder& dir, const std::string& at) {
             writeBytes(dir / "real", kOld);
             fs::create_symlink("real", at);
         }},
        {"a dangling link", [](const TempFolder&, const std::string& at) { fs::create_symlink("nowhere", at); }},
    };
    for (const Case& c : cases) {
        for (const bool preview : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (preview ? " as the preview" : " as the program"));
            TempFolder dir;
            const std::string program = dir / "out.txt", png = dir / "out.png";
            const std::string& taken = preview ? png : program;
            c.make(dir, taken);
            const auto before = namesIn(dir.path());
            const test::Finished run = runConverter({"-q", "-o", program, "-p", png, kPicture}, patient());
            expectRefused(run, kPicture, alreadyExists(preview ? "preview" : "output", taken));
            EXPECT_EQ(namesIn(dir.path()), before);
            if (fs::exists(taken)) {
                EXPECT_TRUE(readBytes(taken) == kOld);
            }
        }
    }
}

// Twenty converters race for one name, their picture slow enough to decode
// that all of them find the name free before any has written it.
TEST(OutputSafety, OfConvertersRacingForOneNameExactlyOneWritesIt) {
    Magick::InitializeMagick(nullptr);
    TempFolder dir;
    const std::string picture = dir / "slow.png";
    noisePicture(2000, 2000, 7).write(picture);
    const std::string expected = programOf(picture);
    const std::string output = dir / "out.txt";

    constexpr int kRacers = 20;
    std::vector<test::Finished> runs(kRacers);
    std::latch start(kRacers);
    std::vector<std::thread> racers;
    for (test::Finished& run : runs)
        racers.emplace_back([&] {
            start.arrive_and_wait();
            // Twenty decodes at once on a machine of two cores take longer
            // than a picture's default decoding limit: the race, not that
            // limit, is what this test is about.
            run = runConverter({"-q", "--decode-limit", "120", "-o", output, picture}, patient());
        });
    for (std::thread& t : racers) t.join();

    int written = 0;
    for (const test::Finished& run : runs) {
        if (run.exited && run.status == 0 && run.err.empty()) {
            ++written;
            continue;
        }
        expectRefused(run, picture, alreadyExists("output", output));
    }
    EXPECT_EQ(written, 1);
    EXPECT_EQ(readBytes(output), expected);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"slow.png", "out.txt"}));
}

// The preview is refused for what the program would be refused for, and a
// picture whose preview is refused or fails writes no program either.
TEST(OutputSafety, ThePreviewObeysTheProgramsRules) {
    struct Case {
        const char* what;
        std::string preview;                        // relative to the folder
        std::function<void(const TempFolder&)> setUp;  // beyond the picture
        std::string reason;                         // after "preview PATH " or the path
        std::string program = "out.txt";
    };
    // A preview's name ends in .png, so the picture and the program are
    // named so here too.
    const Case cases[] = {
        {"the picture itself", "picture.png", nullptr, "is the picture itself"},
        {"the program file", "out.png", nullptr, "is the program file", "out.png"},
        {"the program file by another spelling", "./out.png", nullptr, "is the program file", "out.png"},
        {"a folder", "sub.png", [](const TempFolder& d) { fs::create_directory(d / "sub.png"); }, "is a folder"},
        {"an existing preview", "old.png", [](const TempFolder& d) { writeBytes(d / "old.png", kOld); },
         "already exists (use --force to replace it)"},
        {"a missing folder", "none/p.png", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string picture = dir / "picture.png", program = dir / c.program, preview = dir / c.preview;
        fs::copy_file(kPicture, picture);
        if (c.setUp) c.setUp(dir);
        const auto before = namesIn(dir.path());
        const test::Finished run = runConverter({"-q", "-o", program, "-p", preview, picture}, patient());
        expectRefused(run, picture,
                      c.reason.empty() ? "cannot write " + preview + ": No such file or directory"
                                       : "preview " + preview + " " + c.reason);
        EXPECT_EQ(namesIn(dir.path()), before);
        EXPECT_EQ(readBytes(picture), readBytes(kPicture));
        if (fs::is_regular_file(preview) && c.preview != "picture.png") {
            EXPECT_TRUE(readBytes(preview) == kOld);
        }
    }
}

TEST(OutputSafety, ForceReplacesAnExistingPreview) {
    TempFolder dir;
    writeBytes(dir / "p.png", kOld);
    const test::Finished run = runConverter({"-q", "-f", "-o", dir / "out.txt", "-p", dir / "p.png", kPicture}, patient());
    EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_EQ(readBytes(dir / "p.png").substr(1, 3), "PNG");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"out.txt", "p.png"}));
}

// Two pictures of one run that would write one file: the second is refused
// whether or not --force is given, the first's program is kept, and the
// other pictures are still converted.
TEST(OutputSafety, TwoPicturesOfOneRunDoNotShareAnOutput) {
    struct Case {
        const char* what;
        std::string first, second;  // pictures, relative to the folder
        std::string output;         // the second's name for the file they share
    };
    const Case cases[] = {
        {"one stem, two extensions", "a.bmp", "a.gif", "a.txt"},
        {"one picture named twice", "a.bmp", "./a.bmp", "./a.txt"},
    };
    for (const Case& c : cases) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (force ? ", --force" : ""));
            TempFolder dir;
            fs::copy_file(kPicture, dir / c.first);
            if (!fs::exists(dir / c.second)) fs::copy_file(kOther, dir / c.second);
            fs::copy_file(kOther, dir / "c.bmp");
            std::vector<std::string> args{"-q", dir / c.first, dir / c.second, dir / "c.bmp"};
            if (force) args.insert(args.begin(), "-f");
            const test::Finished run = runConverter(args, patient());
            expectRefused(run, dir / c.second,
                          "output " + dir / c.output + " is also the output of " + dir / c.first);
            EXPECT_EQ(readBytes(dir / "a.txt"), programOf(dir / c.first));
            EXPECT_EQ(readBytes(dir / "c.txt"), programOf(kOther));
        }
    }
}

// A picture's output that is another picture of the run is refused, so the
// picture is still there to be read.
TEST(OutputSafety, NoPictureOfTheRunIsWrittenOver) {
    TempFolder dir;
    fs::copy_file(kPicture, dir / "b.bmp");
    fs::copy_file(kOther, dir / "b.txt");
    const test::Finished run = runConverter({"-q", "-f", dir / "b.bmp", dir / "b.txt"}, patient());
    EXPECT_TRUE(run.exited && run.status == 1) << run.describe();
    const std::string output = dir / "b.txt";
    EXPECT_EQ(run.errLines(),
              (std::vector<std::string>{
                  "tavorin-convert: " + dir / "b.bmp" + ": output " + output + " is one of the pictures to convert",
                  "tavorin-convert: " + output + ": output " + output + " is the picture itself"}));
    EXPECT_EQ(readBytes(output), readBytes(kOther));
}

// Nodes of the null and full devices of a test's own, in a folder of its
// own, so that a converter that did replace its target could not take the
// machine's /dev/null; empty when this system does not let us make them.
struct Devices {
    TempFolder dir;
    std::string null = dir / "null", full = dir / "full";
    bool made = mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
};

// A FIFO with its reader open, so that neither the converter's open nor its
// writes of a small program wait.
struct ReadFifo {
    explicit ReadFifo(const std::string& fifo) : path(fifo) {
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(reader, 0);
    }
    ~ReadFifo() { close(reader); }
    std::string bytes() const {
        std::string got(1 << 16, '\0');
        const ssize_t n = read(reader, got.data(), got.size());
        got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return got;
    }
    std::string path;
    int reader = -1;
};

// Without --force nothing at an output's name is written, whatever it is or
// points to: a device (the full device here, whose writes fail loudly), a
// link to one, a FIFO with a reader waiting; whether the name was given or
// made from the picture's.
TEST(OutputSafety, WithoutForceNothingAtTheNameIsWritten) {
    const Devices devices;
    if (!devices.made) GTEST_SKIP() << "cannot make device nodes here (needs root): " << std::strerror(errno);
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a device", [&](const std::string& at) { ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0); }},
        {"a link to a device", [&](const std::string& at) { fs::create_symlink(devices.full, at); }},
    };
    for (const Case& c : cases) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (named ? ", named" : ", the default name"));
            TempFolder dir;
            const std::string picture = dir / "pic.bmp", program = dir / "pic.txt";
            fs::copy_file(kPicture, picture);
            c.make(program);
            std::vector<std::string> args{"-q", picture};
            if (named) args.insert(args.begin() + 1, {"-o", program});
            expectRefused(runConverter(args, patient()), picture, alreadyExists("output", program));
        }
    }
    TempFolder dir;
    const ReadFifo fifo(dir / "fifo");
    expectRefused(runConverter({"-q", "-o", fifo.path, kPicture}, patient()), kPicture,
                  alreadyExists("output", fifo.path));
    EXPECT_EQ(fifo.bytes(), "");
}

// With --force a device or a FIFO that was named is written into and stays
// what it was; one at a name made from the picture's is refused, and a FIFO
// that no process reads is a failure at once, not a wait.
TEST(OutputSafety, WithForceANamedDeviceOrFifoIsWrittenInto) {
    const std::string expected = programOf(kPicture);
    const Devices devices;
    if (!devices.made) GTEST_SKIP() << "cannot make device nodes here (needs root): " << std::strerror(errno);
    const auto force = [&](const std::string& output) {
        return runConverter({"-q", "-f", "-o", output, kPicture}, patient());
    };
    const test::Finished null = force(devices.null);
    EXPECT_TRUE(null.exited && null.status == 0) << null.describe();
    EXPECT_TRUE(S_ISCHR(modeOf(devices.null)));
    expectRefused(force(devices.full), kPicture, "cannot write " + devices.full + ": No space left on device");
    EXPECT_TRUE(S_ISCHR(modeOf(devices.full)));

    TempFolder dir;
    {
        const ReadFifo fifo(dir / "fifo");
        ASSERT_LE(expected.size(), static_cast<std::size_t>(fcntl(fifo.reader, F_GETPIPE_SZ)));
        const test::Finished piped = force(fifo.path);
        EXPECT_TRUE(piped.exited && piped.status == 0) << piped.describe();
        EXPECT_EQ(fifo.bytes(), expected);
        EXPECT_TRUE(S_ISFIFO(modeOf(fifo.path)));
    }
    const std::string unread = dir / "unread";
    ASSERT_EQ(mkfifo(unread.c_str(), 0600), 0);
    expectRefused(force(unread), kPicture, "cannot write " + unread + ": no process reads it");

    // Three pictures, the second's default name a FIFO: refused, the others
    // converted, and no wait for a reader.
    std::vector<std::string> args{"-q", "-f", "-j", "3"};
    for (const char* name : {"a", "b", "c"}) {
        fs::copy_file(kPicture, dir / (std::string(name) + ".bmp"));
        args.push_back(dir / (std::string(name) + ".bmp"));
    }
    ASSERT_EQ(mkfifo((dir / "b.txt").c_str(), 0600), 0);
    expectRefused(runConverter(args, patient()), dir / "b.bmp",
                  "output " + dir / "b.txt" + " is not a regular file (name it with --output to write into it)");
    EXPECT_EQ(readBytes(dir / "a.txt"), expected);
    EXPECT_EQ(readBytes(dir / "c.txt"), expected);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"fifo", "unread", "a.bmp", "b.bmp", "c.bmp", "a.txt",
                                                          "b.txt", "c.txt"}));
}

// /dev/stdout and /dev/fd/N name this process's streams: the program goes
// into the stream, never a file made in /dev; and two outputs that are one
// stream are refused.
TEST(OutputSafety, StreamNamesAreWrittenIntoAndNotTwice) {
    const std::string expected = programOf(kPicture);
    for (const char* stream : {"/dev/stdout", "/dev/fd/1"}) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(std::string(stream) + (force ? ", --force" : ""));
            std::vector<std::string> args{"-q", "-o", stream, kPicture};
            if (force) args.insert(args.begin(), "-f");
            const test::Finished run = runConverter(args, patient());
            EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
            EXPECT_EQ(run.out, expected);
        }
        TempFolder dir;
        const test::Finished twice = runConverter({"-q", "-o", "-", "-p", stream, kPicture}, patient());
        expectRefused(twice, kPicture, std::string("preview ") + stream + " is the program file");
        EXPECT_EQ(twice.out, "");
    }
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));

    // No file of ours is ever made among the devices.
    const std::string inDev = "/dev/tavorin-test-" + std::to_string(getpid()) + ".txt";
    expectRefused(runConverter({"-q", "-f", "-o", inDev, kPicture}, patient()), kPicture,
                  "cannot write " + inDev + ": a file cannot be made in that folder");
    EXPECT_FALSE(fs::exists(inDev));
    fs::remove(inDev);
}

// A picture's files land together or not at all, also when one of them is
// written into a device or a stream: that one is written first, and its
// failure leaves the program file as it was.
TEST(OutputSafety, APreviewIntoAFullDeviceLeavesTheProgramAsItWas) {
    const Devices devices;
    struct Case {
        const char* what;
        std::string preview;
        test::Stream out;
    };
    std::vector<Case> cases{{"standard output, full", "/dev/stdout", test::Stream::devFull()}};
    if (devices.made) cases.push_back({"a full device", devices.full, test::Stream::capture()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string program = dir / "out.txt";
        writeBytes(program, kOld);
        Limits limits = patient();
        limits.out = c.out;
        const test::Finished run = runConverter({"-q", "-f", "-o", program, "-p", c.preview, kPicture}, limits);
        expectRefused(run, kPicture, "cannot write " + c.preview + ": No space left on device");
        EXPECT_EQ(readBytes(program), kOld);
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.txt"});
    }
}

// --force replaces the contents, not the permissions; a new file gets what
// the umask allows.
TEST(OutputSafety, ForceKeepsTheReplacedFilesPermissions) {
    for (const mode_t mode : {0600, 0640, 0755, 0444}) {
        SCOPED_TRACE(mode);
        TempFolder dir;
        const std::string program = dir / "out.txt", preview = dir / "out.png";
        for (const std::string& file : {program, preview}) {
            writeBytes(file, kOld);
            fs::permissions(file, static_cast<fs::perms>(mode));
        }
        const test::Finished run = runConverter({"-q", "-f", "-o", program, "-p", preview, kPicture}, patient());
        EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
        EXPECT_EQ(readBytes(program), programOf(kPicture));
        for (const std::string& file : {program, preview}) EXPECT_EQ(modeOf(file) & 07777, mode) << file;
    }
    TempFolder dir;
    const mode_t mask = umask(0);
    umask(mask);
    const test::Finished run = runConverter({"-q", "-o", dir / "new.txt", kPicture}, patient());
    EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_EQ(modeOf(dir / "new.txt") & 07777, 0666 & ~mask);
}

// The temporary file beside the target must not make a long name too long.
TEST(OutputSafety, ANameOf250BytesWorks) {
    const std::string stem(246, 'n');
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacing" : "new");
        TempFolder dir;
        const std::string program = dir / (stem + ".txt"), preview = dir / (stem + ".png");
        std::vector<std::string> args{"-q", "-o", program, "-p", preview, kPicture};
        if (replace) {
            writeBytes(program, kOld);
            writeBytes(preview, kOld);
            args.insert(args.begin(), "-f");
        }
        const test::Finished run = runConverter(args, patient());
        EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
        EXPECT_EQ(readBytes(program), programOf(kPicture));
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{stem + ".txt", stem + ".png"}));
    }
}

}  // namespace
}  // namespace tavorin::robust
