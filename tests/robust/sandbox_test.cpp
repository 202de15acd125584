// The decoding child's confinement, tried from inside a child set up as the
// converter sets up its decoders, and from outside through the converter: it
// signals no process but itself, cannot lift its limits, holds no privilege,
// dies with its parent, and is timed by the processor time it uses.
#include <gtest/gtest.h>

#include <Magick++.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "image/decode_sandbox.h"
#include "noise_picture.h"
#include "bounded_run.h"

namespace tavorin::robust {
namespace {

// Set before each probe; the child sees them as they were when it forked.
pid_t parentPid = 0, otherPid = 0;

// 0 when the call was refused for want of permission, 1 when it went
// through, 2 for any other failure.
int refused(long result) { return result == 0 ? 1 : errno == EPERM ? 0 : 2; }
int allowed(long result) { return result == 0 ? 0 : 1; }

bool noCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (const auto& d : data)
        if (d.effective || d.permitted || d.inheritable) return false;
    return true;
}

TEST(Sandbox, TheDecodingChildSignalsOnlyItselfAndCannotLiftItsLimits) {
    using At = cli::SandboxProbe::At;
    struct Case {
        const char* what;
        At at;
        int (*probe)();
    };
    const Case cases[] = {
        {"signal its parent", At::InSandbox, [] { return refused(syscall(SYS_tgkill, parentPid, parentPid, 0)); }},
        {"kill its parent", At::InSandbox, [] { return refused(kill(parentPid, 0)); }},
        {"signal another process", At::InSandbox, [] { return refused(syscall(SYS_tgkill, otherPid, otherPid, 0)); }},
        {"signal itself", At::InSandbox, [] { return allowed(syscall(SYS_tgkill, getpid(), gettid(), 0)); }},
        {"lift its processor time cap", At::InSandbox,
         [] {
             const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
             return refused(setrlimit(RLIMIT_CPU, &unlimited));
         }},
        {"lift it through prlimit", At::InSandbox,
         [] {
             const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
             return refused(syscall(SYS_prlimit64, 0, RLIMIT_CPU, &unlimited, nullptr));
         }},
        {"a hard processor time cap", At::InSandbox,
         [] {
             rlimit cpu{};
             return getrlimit(RLIMIT_CPU, &cpu) == 0 && cpu.rlim_max != RLIM_INFINITY ? 0 : 1;
         }},
        {"no capability left", At::BeforeFilter, [] { return noCapabilities() ? 0 : 1; }},
        {"not root", At::BeforeFilter, [] { return getuid() != 0 && geteuid() != 0 ? 0 : 1; }},
        {"dies with its parent", At::BeforeFilter,
         [] {
             int signal = 0;
             return prctl(PR_GET_PDEATHSIG, &signal) == 0 && signal == SIGKILL ? 0 : 1;
         }},
    };
    cli::initDecoder("robust_tests");
    parentPid = getpid();
    otherPid = fork();
    ASSERT_GE(otherPid, 0);
    if (otherPid == 0) {
        pause();
        _exit(0);
    }
    for (const Case& c : cases) {
        cli::SandboxProbe probe{c.at, c.probe};
        EXPECT_EQ(cli::runSandboxed(probe), 0) << c.what;
    }
    kill(otherPid, SIGKILL);
    waitpid(otherPid, nullptr, 0);
}

TEST(Sandbox, TheTimeGivenToAPictureIsCapped) {
    struct Case {
        double limit;  // --decode-limit; 0: by the size
        double width, height;
        double seconds;
    };
    // The default, by the size, is stretched under the sanitizers; a limit
    // given is not.
    const double stretch = cli::kDefaultLimitStretch;
    const Case cases[] = {
        {0, 100, 100, 2.0005 * stretch},
        {0, 4000, 5000, 3.0 * stretch},
        {0, 65535, 65535, 14.5 * stretch},  // past the largest picture accepted
        {0, 9e11, 9e11, 14.5 * stretch},
        {0.25, 65535, 65535, 0.25},
        {1e16, 10, 10, 3600},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(cli::decodeSeconds({c.limit}, true, c.width, c.height), c.seconds)
            << c.limit << ", " << c.width << " x " << c.height;
}

// The converter's process ids that are its children, as the system lists them.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; list >> child;) children.push_back(child);
    return children;
}

// A decoder that has finished setting itself up: it asks for no new
// privileges only after it has asked to die with its parent.
bool confined(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("NoNewPrivs:", 0) == 0) return line.find('1') != std::string::npos;
    return false;
}

// A process that has ended: gone, or a zombie waiting to be reaped.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

class SandboxedConverter : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Magick::InitializeMagick(nullptr); }

    // Pictures that each take a good part of a second to decode.
    std::vector<std::string> slowPictures(int count) {
        const std::string first = dir_ / "slow0.png";
        noisePicture(2500, 2500, 3).write(first);
        std::vector<std::string> pictures{first};
        for (int i = 1; i < count; ++i) {
            pictures.push_back(dir_ / ("slow" + std::to_string(i) + ".png"));
            fs::copy_file(first, pictures.back());
        }
        return pictures;
    }

    test::ChildSpec converter(const std::vector<std::string>& args) {
        test::ChildSpec spec;
        spec.argv = {converterPath()};
        spec.argv.insert(spec.argv.end(), args.begin(), args.end());
        return spec;
    }

    TempFolder dir_;
};

// Killed without a chance to clean up, the converter takes its decoding
// children with it, even children that stand stopped and so could not see
// their parent go.
TEST_F(SandboxedConverter, NoDecoderOutlivesTheConverter) {
    std::vector<std::string> args{"-q", "-j", "2"};
    for (const std::string& p : slowPictures(4)) args.push_back(p);
    test::Child run(converter(args));
    std::vector<pid_t> children;
    // Stopped before it has asked to die with its parent, a child could not
    // ask; so wait for both to be set up.
    const auto ready = [&] {
        return children.size() == 2 && std::all_of(children.begin(), children.end(), confined);
    };
    for (int i = 0; i < 1000 && !ready(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        children = childrenOf(run.pid());
    }
    ASSERT_TRUE(ready()) << children.size() << " decoders";
    for (const pid_t child : children) kill(child, SIGSTOP);
    run.kill();
    for (const pid_t child : children) {
        bool gone = false;
        for (int i = 0; i < 1000 && !gone; ++i) {
            gone = ended(child);
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone) << "decoder " << child << " still runs";
        if (!gone) kill(child, SIGKILL);
    }
}

// A job stopped for longer than a picture's limit (as by Ctrl-Z) and
// continued converts every picture: the children used no processor time
// while it stood.
TEST_F(SandboxedConverter, AStoppedJobFailsNoPicture) {
    // The limit must be shorter than the stop, and under the sanitizers a
    // slow picture's decoding alone takes longer than that.
    if (kSanitized) GTEST_SKIP() << "the sanitizers' decoding outlasts the 2 s limit";
    const std::vector<std::string> pictures = slowPictures(6);
    std::vector<std::string> args{"-q", "-j", "2", "--decode-limit", "2"};
    args.insert(args.end(), pictures.begin(), pictures.end());
    test::Child run(converter(args));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<pid_t> children = childrenOf(run.pid());
    // The whole job stops: the converter and its decoders, each by its own id.
    ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
    for (const pid_t child : children) kill(child, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (const pid_t child : children) kill(child, SIGCONT);
    ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
    const std::optional<test::Exit> exit = run.wait(std::chrono::seconds(120));
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->exited && exit->status == 0) << run.captured(true);
    EXPECT_EQ(run.captured(true), "");
    for (const std::string& p : pictures) EXPECT_TRUE(fs::exists(fs::path(p).replace_extension(".txt"))) << p;
}

}  // namespace
}  // namespace tavorin::robust
