#include "run_converter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tavorin::robust {

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string temporaryFile(const char* what) {
    std::string pattern = std::string(P_tmpdir) + "/tavorin-robust-" + what + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    return pattern;
}

}  // namespace

std::vector<std::string> Run::errLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Run::describe() const {
    std::ostringstream s;
    if (timedOut)
        s << "killed at the deadline";
    else if (!exited)
        s << "killed by signal " << signal;
    else
        s << "exit status " << status;
    s << ", max RSS " << maxRssKiB << " KiB, stderr: \"" << err << "\"";
    return s.str();
}

const std::string& converterPath() {
    static const std::string path = TAVORIN_CONVERT;
    return path;
}

Run runConverter(const std::vector<std::string>& args, const Limits& limits) {
    const std::string outPath = temporaryFile("out"), errPath = temporaryFile("err");
    std::vector<std::string> argv{converterPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        // The child: only async-signal-safe calls from here to exec.
        const int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
        dup2(err, 2);
        close(err);
        if (limits.out == Stdout::Closed) {
            close(1);
        } else {
            const int out = limits.out == Stdout::DevFull ? open("/dev/full", O_WRONLY)
                                                          : open(outPath.c_str(), O_WRONLY | O_TRUNC);
            dup2(out, 1);
            close(out);
        }
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        close(null);
        struct rlimit core {0, 0};
        setrlimit(RLIMIT_CORE, &core);
        if (limits.addressSpace && !kSanitized) {
            struct rlimit as {limits.addressSpace, limits.addressSpace};
            setrlimit(RLIMIT_AS, &as);
        }
        execv(cargv[0], cargv.data());
        _exit(127);
    }

    Run run;
    const double seconds = limits.seconds * (kSanitized ? 5 : 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    struct rusage usage {};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.exited = !run.timedOut && WIFEXITED(status);
    if (run.exited) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.maxRssKiB = usage.ru_maxrss;
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return run;
}

}  // namespace tavorin::robust
