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

#include "run_converter.h"

namespace tavorin::robust {
namespace {

const std::string kPicture = std::string(BMPSUITE_DIR) + "/good/rgb24.bmp";

// Copies of one picture under `count` names (hard links: no disk is used).
std::vector<std::string> manyPictures(const TempDir& dir, int count) {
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
    const robust::Run run = runConverter({"-q", "-o", "-", picture});
    EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
    return run.out;
}

TEST(Interrupts, AnInterruptedRunEndsByItsSignalAndLeavesOnlyWholeFiles) {
    const std::string expected = programOf(kPicture);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(std::string(strsignal(signal)) + ", attempt " + std::to_string(attempt));
            TempDir dir;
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

// Runs the converter under a limit (prlimit's option), as the user nobody
// when asked (root is not held to a cap on processes).
Run underLimits(const std::string& limit, const std::vector<std::string>& args, bool asNobody = false) {
    test::ChildSpec spec;
    if (asNobody) spec.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    spec.argv.insert(spec.argv.end(), {"prlimit", limit, "--", converterPath()});
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    return test::run(spec, std::chrono::seconds(kSanitized ? 600 : 300));
}

// The threads of the user nobody's processes that run now, which its cap
// counts too.
int nobodysThreads() {
    int threads = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        struct stat st {};
        if (stat(entry.path().c_str(), &st) != 0 || st.st_uid != 65534) continue;
        std::error_code ec;
        for (auto t = fs::directory_iterator(entry.path() / "task", ec); !ec && t != fs::directory_iterator(); ++t)
            ++threads;
    }
    return threads;
}

TEST(Limits, TightCapsMakeFewerJobsNotFailures) {
    struct Case {
        const char* what;
        std::string limits;
        std::string jobs;
        int pictures;
        bool asNobody;
    };
    const Case cases[] = {
        {"16 descriptors", "--nofile=16", "510", 1000, false},
        {"1024 descriptors", "--nofile=1024", "510", 1000, false},
        {"a few processes more", "--nproc=" + std::to_string(nobodysThreads() + 20), "60", 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asNobody && geteuid() != 0) continue;  // the cap holds for this user's other processes too
        TempDir dir;
        fs::permissions(dir.path(), fs::perms::all);
        std::vector<std::string> args{"-q", "-j", c.jobs};
        const std::vector<std::string> pictures = manyPictures(dir, c.pictures);
        args.insert(args.end(), pictures.begin(), pictures.end());
        const robust::Run run = underLimits(c.limits, args, c.asNobody);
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
