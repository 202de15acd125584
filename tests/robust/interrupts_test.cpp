// A run interrupted (Ctrl-C, SIGTERM, SIGHUP) ends by its signal with every
// finished output whole and no temporary file left; a run under tight caps
// on descriptors or processes converts every picture with fewer at a time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "bounded_run.h"

namespace tavorin::robust {
namespace {

const std::string kPicture = std::string(BMPSUITE_DIR) + "/good/rgb24.bmp";

// Copies of one picture under `count` names (hard links: no disk is used).
std::vector<std::string> manyPictures(const TempFolder& dir, int count) {
    std::vector<std::string> pictures;
    for (int i = 0; i < count; ++i) {
        pictures.push_back(dir / ("p" + std::to_string(i) + ".bmp"));
        if (i == 0)
            fs::copy_file(kPicture, pictures.back());
        else
            fs::create_hard_link(pictures.front(), pictures.back());
    }
    return pictures;
}

std::string programOf(const std::string& picture) {
    const test::Finished run = runConverter({"-q", "-o", "-", picture}, Limits());
    EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
    return run.out;
}

TEST(Interrupts, AnInterruptedRunEndsByItsSignalAndLeavesOnlyWholeFiles) {
    const std::string expected = programOf(kPicture);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(std::string(strsignal(signal)) + ", attempt " + std::to_string(attempt));
            TempFolder dir;
            const std::vector<std::string> pictures = manyPictures(dir, 400);
            test::ChildSpec spec;
            spec.argv = {converterPath(), "-f", "-j", "4"};
            spec.argv.insert(spec.argv.end(), pictures.begin(), pictures.end());
            test::Child run(spec);
            // Interrupted once some pictures are written, with more on the way.
            for (int i = 0; i < 2000 && !fs::exists(dir / "p3.txt"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(kill(run.pid(), signal), 0);
            const std::optional<test::Exit> exit = run.wait(std::chrono::seconds(60));
            ASSERT_TRUE(exit.has_value());
            EXPECT_FALSE(exit->exited) << "status " << exit->status;
            EXPECT_EQ(exit->signal, signal);
            const std::string err = run.captured(true);
            EXPECT_EQ(err.find("Magick"), std::string::npos) << err;
            for (const std::string& name : namesIn(dir.path())) {
                EXPECT_NE(name.rfind(".tavorin-", 0), 0u) << name;
                if (fs::path(name).extension() == ".txt") {
                    EXPECT_EQ(readBytes(dir / name), expected) << name;
                }
            }
        }
    }
}

// A user and group that no process of the system runs as, so that a cap on
// its processes counts the converter's alone.
constexpr const char* kUnusedId = "64123";

// Runs the converter under a limit (prlimit's option), as that user when
// asked (root is not held to a cap on processes).
test::Finished underLimits(const std::string& limit, const std::vector<std::string>& args, bool asOther = false) {
    test::ChildSpec spec;
    if (asOther)
        spec.argv = {"setpriv", std::string("--reuid=") + kUnusedId, std::string("--regid=") + kUnusedId,
                     "--clear-groups"};
    spec.argv.insert(spec.argv.end(), {"prlimit", limit, "--", converterPath()});
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    return test::run(spec, std::chrono::seconds(kSanitized ? 600 : 300));
}

TEST(Limits, TightCapsMakeFewerJobsNotFailures) {
    struct Case {
        const char* what;
        std::string limits;
        std::string jobs;
        int pictures;
        bool asOther;
    };
    const Case cases[] = {
        {"16 descriptors", "--nofile=16", "510", 1000, false},
        {"1024 descriptors", "--nofile=1024", "510", 1000, false},
        {"20 processes", "--nproc=20", "60", 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asOther && geteuid() != 0) continue;  // the cap would count this user's other processes
        TempFolder dir;
        fs::permissions(dir.path(), fs::perms::all);
        std::vector<std::string> args{"-q", "-j", c.jobs};
        const std::vector<std::string> pictures = manyPictures(dir, c.pictures);
        args.insert(args.end(), pictures.begin(), pictures.end());
        const test::Finished run = underLimits(c.limits, args, c.asOther);
        EXPECT_TRUE(run.exited && run.status == 0) << run.describe().substr(0, 2000);
        std::size_t written = 0;
        for (const std::string& name : namesIn(dir.path())) {
            EXPECT_NE(name.rfind(".tavorin-", 0), 0u) << name;
            written += fs::path(name).extension() == ".txt";
        }
        EXPECT_EQ(written, static_cast<std::size_t>(c.pictures));
    }
}

}  // namespace
}  // namespace tavorin::robust
