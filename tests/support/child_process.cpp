/*
 * Starts a program with fork and execve, its standard streams wired as asked, and collects how it
 * ended. The constructor prepares arguments, pipes and capture files before the fork, then waits
 * on a close-on-exec pipe that tells it whether execve worked. Both waits and kill() collect the
 * child through reap(), which stores the result once in exit_. run() puts these together: start,
 * wait, kill at the deadline, then read back what was captured.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tavorin::test {

namespace {

using namespace std::chrono_literals;

// Done in the parent because execve does not search PATH. An empty PATH entry means the current
// directory. A name that is not found comes back unchanged, so that execve fails and the
// constructor reports it.
std::string onPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

// An anonymous file in memory takes captured output. Unlike a pipe it does not fill up and block a
// child that writes much while the parent is only waiting.
int memoryFile(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
    return fd;
}

std::string readAll(int fd) {
    std::string bytes;
    char buf[65536];
    for (off_t at = 0;;) {
        // The child shares this descriptor's file offset, so read() would start where the child
        // last wrote and would move its write position. pread keeps its own place.
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    return bytes;
}

// Setting -1 makes a second close harmless, as when closeInput() is followed by the destructor.
void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// In the child, between fork and exec: async-signal-safe calls only.
void wire(int target, const Stream& s, int pipeEnd, int captureFd) {
    int fd = -1;
    switch (s.kind) {
    case Stream::Null: fd = open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY); break;
    case Stream::DevFull: fd = open("/dev/full", O_WRONLY); break;
    case Stream::AppendTo: fd = open(s.file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644); break;
    case Stream::Capture: fd = captureFd; break;
    case Stream::Pipe: fd = pipeEnd; break;
    case Stream::Closed: close(target); return;
    }
    // Nothing can be thrown here, so a stream that does not open ends the child with status 127.
    if (fd < 0) _exit(127);
    if (fd != target) dup2(fd, target);
}

}  // namespace

std::vector<std::string> Finished::errLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Finished::describe() const {
    std::ostringstream s;
    // The deadline comes first because run() also clears exited for such a child, which would
    // otherwise read as a plain signal.
    if (timedOut)
        s << "killed at the deadline";
    else if (!exited)
        s << "killed by signal " << signal;
    else
        s << "exit status " << status;
    s << ", max RSS " << maxRssKiB << " KiB, stderr: \"" << err << "\"";
    return s.str();
}

Child::Child(const ChildSpec& spec) {
    if (spec.argv.empty()) throw std::invalid_argument("no program to run");
    std::vector<std::string> args = spec.argv;
    args[0] = onPath(args[0]);
    std::vector<std::string> env = spec.environment.value_or(std::vector<std::string>{});
    // These point into args and env, which must stay unchanged until execve. They are built before
    // the fork because allocating memory in the child is not async-signal-safe.
    std::vector<char*> cargv, cenv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    if (spec.environment) {
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);
    }
    // No environment given means this process's own; an empty list means a child with no variables
    // at all.
    char* const* envp = spec.environment ? cenv.data() : environ;

    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1}, failed[2] = {-1, -1};
    if (spec.in.kind == Stream::Pipe && pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (spec.out.kind == Stream::Pipe && pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (spec.out.kind == Stream::Capture) capturedOut_ = memoryFile("stdout");
    if (spec.err.kind == Stream::Capture && !spec.errToOut) capturedErr_ = memoryFile("stderr");
    // A successful execve closes the write end, so the parent reads end of file; a failed chdir or
    // execve sends its errno instead.
    if (pipe2(failed, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::string cwd = spec.cwd ? spec.cwd->string() : "";

    started_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ == 0) {
        wire(0, spec.in, toChild[0], -1);
        wire(1, spec.out, fromChild[1], capturedOut_);
        // Standard output must be wired by now, since this copies whatever descriptor 1 refers to.
        if (spec.errToOut)
            dup2(1, 2);
        else
            wire(2, spec.err, -1, capturedErr_);
        if (spec.noCoreDump) {
            struct rlimit none {0, 0};
            setrlimit(RLIMIT_CORE, &none);
        }
        if (spec.addressSpaceCap) {
            struct rlimit as {spec.addressSpaceCap, spec.addressSpaceCap};
            setrlimit(RLIMIT_AS, &as);
        }
        // After the streams are wired, so a relative AppendTo path is taken from the parent's
        // directory, not from cwd.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            const int e = errno;
            (void)!write(failed[1], &e, sizeof e);
            _exit(127);
        }
        execve(cargv[0], cargv.data(), envp);
        const int e = errno;
        (void)!write(failed[1], &e, sizeof e);
        _exit(127);
    }
    // Saved at once, as the closes below may change errno.
    const int forkErrno = errno;
    // The parent must drop its copies of the child's ends. Holding failed[1] would make the read
    // below wait for ever, and holding fromChild[1] would keep a reader of output() from seeing
    // end of file.
    closeFd(toChild[0]);
    closeFd(fromChild[1]);
    closeFd(failed[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    if (pid_ < 0) {
        closeFd(failed[0]);
        throw std::runtime_error("fork: " + std::string(std::strerror(forkErrno)));
    }
    int childErrno = 0;
    const ssize_t n = read(failed[0], &childErrno, sizeof childErrno);
    closeFd(failed[0]);
    if (n == sizeof childErrno) {
        // The child is already exiting, so this wait is short and leaves no zombie.
        reap(true);
        pid_ = -1;
        throw std::runtime_error("cannot start " + spec.argv[0] + ": " + std::strerror(childErrno));
    }
}

Child::~Child() {
    // Closing the pipes first lets a child that reads its input to the end finish by itself within
    // the 5 seconds before it is killed.
    closeFd(in_);
    closeFd(out_);
    if (pid_ > 0 && !exit_ && !wait(5s)) kill();
    closeFd(capturedOut_);
    closeFd(capturedErr_);
}

void Child::closeInput() { closeFd(in_); }

std::optional<Exit> Child::reap(bool block) {
    // A child can be collected only once, so later calls get the stored result.
    if (exit_) return exit_;
    int status = 0;
    struct rusage usage {};
    const pid_t r = wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
    if (r != pid_) return std::nullopt;
    Exit e;
    e.exited = WIFEXITED(status);
    if (e.exited) e.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    e.maxRssKiB = usage.ru_maxrss;
    e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    exit_ = e;
    return exit_;
}

std::optional<Exit> Child::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Short naps at first: most children the tests run end within milliseconds.
    for (auto nap = 1ms;; nap = std::min(nap * 2, std::chrono::milliseconds(20))) {
        if (auto e = reap(false)) return e;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(nap);
    }
}

Exit Child::wait() { return *reap(true); }

void Child::kill() {
    // Once reaped, the process id may belong to another process and must not be signalled.
    if (exit_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    reap(true);
}

std::string Child::captured(bool err) const {
    const int fd = err ? capturedErr_ : capturedOut_;
    return fd >= 0 ? readAll(fd) : "";
}

Finished run(const ChildSpec& spec, std::optional<std::chrono::duration<double>> deadline) {
    Child child(spec);
    Finished f;
    std::optional<Exit> e;
    if (deadline) {
        // Rounded up, so a deadline of 0.4 ms becomes 1 ms and not 0.
        e = child.wait(std::chrono::ceil<std::chrono::milliseconds>(*deadline));
        if (!e) {
            child.kill();
            // Returns the end that kill() has stored, which is then marked as a timeout.
            e = child.wait();
            e->timedOut = true;
            e->exited = false;
        }
    } else {
        e = child.wait();
    }
    static_cast<Exit&>(f) = *e;
    f.out = child.captured(false);
    f.err = child.captured(true);
    return f;
}

}  // namespace tavorin::test
