/*
 * Decodes one picture in a forked child and carries its pixels, or the reason there are none, back
 * over a pipe. prepareSandbox must have built the seccomp filter first: the child inherits it and
 * loads its own copy. The child arranges its descriptors, caps its memory, reads the file,
 * declares the size, caps its CPU time, loads the filter and only then decodes. The parent gathers
 * the tagged records in an Answer while it watches the clock, and reaps the child before it
 * settles the outcome.
 */
#include "decode_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_reader.h"

namespace tavorin::cli {

namespace {

using Kind = LoadError::Kind;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The child's descriptors: where its answer goes and the picture file.
constexpr int kAnswerFd = 3, kPictureFd = 4;

// The answer is a few records: a tag, a length, the bytes.
enum Tag : char { kHeader = 'H', kWarning = 'W', kError = 'E', kPixels = 'P' };
constexpr std::size_t kMaxAnswer = 1 << 20;

scmp_filter_ctx filter = nullptr;

// A limit set by the caller wins. Otherwise a 6000 x 4000 picture gets 2 + 0.05 * 24 = 3.2 s, and
// one of unknown size 2 s.
double secondsFor(const SandboxLimits& limits, bool sizeKnown, double width, double height) {
    if (limits.seconds > 0) return limits.seconds;
    return 2.0 + (sizeKnown ? 0.05 * width * height / 1e6 : 0.0);
}

std::string secondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    std::string t = text;
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
}

// ---- The child --------------------------------------------------------------

void sendAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(kAnswerFd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// The length is four bytes in the machine's own order, as both ends run on one machine. A header's
// 16 bytes travel as a record of 1 + 4 + 16 = 21.
void send(Tag tag, const std::string& payload) {
    std::string record(1, tag);
    const auto n = static_cast<std::uint32_t>(payload.size());
    record.append(reinterpret_cast<const char*>(&n), sizeof n);
    record += payload;
    sendAll(record.data(), record.size());
}

// The figure a NeedsMemory refusal names; capAddressSpace lowers it in the child when an inherited
// limit leaves less.
std::uint64_t decoderMiB = kMaxDecoderMemory >> 20;

// A refusal is a complete answer, so the exit status is 0. _exit runs no exit handlers and flushes
// no stdio buffers, which the child copied from the parent.
[[noreturn]] void sendError(LoadError error) {
    if (error.kind == Kind::NeedsMemory) error.detail = std::to_string(decoderMiB);
    send(kError, std::string(1, static_cast<char>(error.kind)) + error.detail);
    _exit(0);
}

void onFatal(const std::string& reason) { sendError({Kind::Damaged, reason}); }

// The address space the process holds now, before the picture.
std::uint64_t addressSpaceInUse() {
    std::uint64_t pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// The cap covers all the child's memory (the library's buffers, a codec's
// tables, the file's bytes), on top of what it holds when it starts.
void capAddressSpace() {
    if (kSanitized) return;  // the sanitizer's shadow memory is terabytes of address space
    rlimit as{};
    getrlimit(RLIMIT_AS, &as);
    const std::uint64_t base = addressSpaceInUse();
    std::uint64_t cap = base + kMaxDecoderMemory;
    // An inherited soft limit below the cap stays in force: with 200 MiB in use and a limit of 700
    // MiB, 500 MiB are left for decoding, and the refusal says so.
    if (as.rlim_cur != RLIM_INFINITY && as.rlim_cur < cap) {
        cap = as.rlim_cur;
        decoderMiB = cap > base ? (cap - base) >> 20 : 0;
    }
    as.rlim_cur = cap;
    // setrlimit refuses a soft limit above the hard one. Lowering the hard one as well keeps an
    // unprivileged child from raising its cap again.
    if (as.rlim_max != RLIM_INFINITY && as.rlim_max < cap) as.rlim_cur = as.rlim_max;
    as.rlim_max = as.rlim_cur;
    setrlimit(RLIMIT_AS, &as);
}

void capCpu(double seconds) {
    // RLIMIT_CPU counts whole seconds: 3.2 s gives a soft limit of 5, where SIGXCPU comes and the
    // parent reads it as too slow, and a hard limit of 6.
    const auto s = static_cast<rlim_t>(std::ceil(seconds)) + 1;
    rlimit cpu{s, s + 1};
    setrlimit(RLIMIT_CPU, &cpu);
}

// Only the answer and the picture stay open; standard input, output and
// error are /dev/null for reading, so that nothing written there goes out.
void arrangeDescriptors(int answer, int file) {
    // Copies at 10 or above cannot be overwritten by the dup2 calls below: were the picture at
    // descriptor 3, placing the answer there would lose it.
    const int a = fcntl(answer, F_DUPFD, 10), f = fcntl(file, F_DUPFD, 10);
    const int null = open("/dev/null", O_RDONLY);
    if (a < 0 || f < 0 || null < 0) _exit(1);
    for (int std = 0; std < 3; ++std) dup2(null, std);
    if (dup2(a, kAnswerFd) < 0 || dup2(f, kPictureFd) < 0) _exit(1);
    // Among these are write ends of pipes that belong to other threads' children; held open here,
    // they would keep those pipes from reporting their end. Where close_range fails, descriptors
    // up to 1023 are closed one by one.
    if (syscall(SYS_close_range, kPictureFd + 1, ~0U, 0) != 0)
        for (int fd = kPictureFd + 1; fd < 1024; ++fd) close(fd);
}

[[noreturn]] void decodeChild(int answer, int file, Resample resample, const SandboxLimits& limits) {
    arrangeDescriptors(answer, file);
    capAddressSpace();
    setDecoderFatalHook(onFatal);
    limitDecoderThreads();

    std::vector<std::uint8_t> bytes;
    LoadError error;
    if (!readPictureFile(kPictureFd, bytes, error)) sendError(error);
    close(kPictureFd);
    const PictureFormat format = sniffFormat(bytes.data(), bytes.size());
    if (!format.name) sendError({Kind::NotAPicture, ""});
    if (format.sizeKnown) {
        const std::uint64_t size[2] = {format.width, format.height};
        send(kHeader, std::string(reinterpret_cast<const char*>(size), sizeof size));
    }
    capCpu(secondsFor(limits, format.sizeKnown, static_cast<double>(format.width),
                      static_cast<double>(format.height)));
    // An unprivileged process may load a filter only after giving up new privileges. The filter
    // comes after the set-up above because it allows neither prctl nor dup2.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || seccomp_load(filter) != 0)
        sendError({Kind::Unreadable, "the decoder's sandbox cannot be set up"});

    auto picture = std::make_unique<Picture>();
    const LoadOutcome outcome = decodePicture(bytes.data(), bytes.size(), format, resample, *picture);
    if (!outcome.ok) sendError(outcome.error);
    if (!outcome.warning.empty()) send(kWarning, outcome.warning);
    send(kPixels, std::string(reinterpret_cast<const char*>(picture->data()), sizeof(Picture)));
    _exit(0);
}

// ---- The parent ---------------------------------------------------------------

struct Answer {
    std::string bytes;
    std::size_t parsed = 0;
    bool header = false;
    double width = 0, height = 0;
    bool error = false, pixels = false;
    LoadError reason;
    std::string warning;
    // An offset, not a pointer: bytes may move as it grows.
    std::size_t pixelsAt = 0;

    // Reads the records complete so far; false when they make no sense.
    bool parse() {
        while (bytes.size() - parsed >= 5) {
            std::uint32_t n = 0;
            std::memcpy(&n, bytes.data() + parsed + 1, sizeof n);
            // With 12 of a header's 21 bytes received, only 7 of its 16 payload bytes are there:
            // parsed stays put and the next call starts again at the tag.
            if (bytes.size() - parsed - 5 < n) break;
            const char tag = bytes[parsed];
            const char* payload = bytes.data() + parsed + 5;
            if (tag == kHeader && n == 16) {
                std::uint64_t size[2];
                std::memcpy(size, payload, sizeof size);
                header = true;
                width = static_cast<double>(size[0]);
                height = static_cast<double>(size[1]);
            } else if (tag == kWarning) {
                warning.assign(payload, n);
            } else if (tag == kError && n >= 1 && static_cast<unsigned char>(payload[0]) <= 7) {
                error = true;
                reason = {static_cast<Kind>(payload[0]), std::string(payload + 1, n - 1)};
            } else if (tag == kPixels && n == sizeof(Picture)) {
                pixels = true;
                pixelsAt = parsed + 5;
            } else {
                return false;
            }
            parsed += 5 + n;
        }
        return true;
    }
};

// The descriptor becomes readable once the process ends, so poll can wait for that and the pipe
// together; -1 where the call fails.
int openPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

void prepareSandbox() {
    if (filter) return;
    // Calls outside this list fail with EPERM: the decoder reads memory and
    // the descriptors it was given, and answers on one pipe.
    filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    auto allow = [](int call) { seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0); };
    for (int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(lseek), SCMP_SYS(close),
                     SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(fcntl),
                     SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(brk),
                     SCMP_SYS(madvise), SCMP_SYS(futex), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask),
                     SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack), SCMP_SYS(exit), SCMP_SYS(exit_group),
                     SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres),
                     SCMP_SYS(gettimeofday), SCMP_SYS(time), SCMP_SYS(times), SCMP_SYS(getrusage),
                     SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(getrandom),
                     SCMP_SYS(sysinfo), SCMP_SYS(getrlimit), SCMP_SYS(prlimit64), SCMP_SYS(uname), SCMP_SYS(access),
                     SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(readlink), SCMP_SYS(getcwd)})
        allow(call);
    // Writing only the answer; raising a signal, as abort() does.
    seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, kAnswerFd));
    allow(SCMP_SYS(tgkill));
    // The library may read its configuration files, never open one to write.
    const scmp_datum_t writeFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    // Passes when none of the listed bits is set: O_RDONLY | O_CLOEXEC masks to 0, O_WRONLY |
    // O_CREAT does not. The flags are argument 2 here and argument 1 of open.
    seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, writeFlags, 0));
    seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, writeFlags, 0));
}

LoadOutcome decodeInSandbox(const std::string& path, Resample resample, const SandboxLimits& limits,
                            Picture& picture) {
    LoadOutcome outcome;
    const int file = openPictureFile(path, outcome.error);
    if (file < 0) return outcome;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        close(file);
        outcome.error = {Kind::Unreadable, std::string("cannot start the decoder: ") + std::strerror(errno)};
        return outcome;
    }
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) decodeChild(pipeFds[1], file, resample, limits);
    // While the parent held a write end itself, the pipe would never report its end.
    close(pipeFds[1]);
    close(file);
    if (pid < 0) {
        close(pipeFds[0]);
        outcome.error = {Kind::Unreadable, std::string("cannot start the decoder: ") + std::strerror(errno)};
        return outcome;
    }
    const int pidfd = openPidfd(pid);

    Answer answer;
    bool open = true, exited = false, killed = false, garbled = false;
    double seconds = secondsFor(limits, false, 0, 0);
    while (!exited) {
        if (answer.header) seconds = secondsFor(limits, true, answer.width, answer.height);
        const auto deadline = start + std::chrono::duration<double>(seconds);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            // The child has not been waited for yet, so its pid cannot have passed to another
            // process.
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // poll skips a negative descriptor, so a pipe that has ended no longer wakes the loop.
        // revents start at 0, so an interrupted poll reads as nothing ready.
        pollfd fds[2] = {{open ? pipeFds[0] : -1, POLLIN, 0}, {pidfd, POLLIN, 0}};
        // Waits about a second at most. With 300 ms left it waits 301, to wake past the deadline
        // and not just before it.
        const int ready = poll(fds, pidfd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 1000)) + 1);
        if (ready < 0 && errno != EINTR) break;
        if (open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[64 << 10];
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0) {
                answer.bytes.append(buffer, static_cast<std::size_t>(n));
                if (!answer.parse() || answer.bytes.size() > kMaxAnswer) {
                    garbled = true;
                    kill(pid, SIGKILL);
                    break;
                }
            } else if (n == 0 || errno != EINTR) {
                open = false;
            }
        }
        if (pidfd < 0 && !open) break;  // no pidfd: the closed pipe is the end
        if (pidfd >= 0 && (fds[1].revents & POLLIN)) exited = true;
    }
    // Whatever is left in the pipe of an ended child.
    if (exited && open && !killed && !garbled) {
        // One turn of the loop reads at most 64 KiB, and the exit can show in that same turn, so a
        // tail may remain.
        char buffer[64 << 10];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            answer.bytes.append(buffer, static_cast<std::size_t>(n));
        garbled = !answer.parse();
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pidfd >= 0) close(pidfd);

    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Tested first, since the parent's own SIGKILL would otherwise read as a crash with signal 9.
    // A signal outranks whatever the child had already sent, pixels included.
    if (killed || signal == SIGXCPU) {
        outcome.error = {Kind::TooSlow, secondsText(seconds)};
    } else if (signal != 0) {
        outcome.error = {Kind::Crashed, "signal " + std::to_string(signal)};
    } else if (garbled || !(answer.error || answer.pixels)) {
        outcome.error = {Kind::Crashed, "exit status " + std::to_string(WEXITSTATUS(status))};
    } else if (answer.error) {
        outcome.error = answer.reason;
    } else {
        // The one place that writes the caller's picture: after a refusal it is as it was before
        // the call.
        std::memcpy(picture.data(), answer.bytes.data() + answer.pixelsAt, sizeof(Picture));
        outcome.warning = answer.warning;
        outcome.ok = true;
    }
    return outcome;
}

}  // namespace tavorin::cli
