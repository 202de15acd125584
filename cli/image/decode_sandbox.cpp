#include "image/decode_sandbox.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/load_picture.h"

namespace tavorin::cli {

namespace {

using Kind = Failure::Kind;
using Clock = std::chrono::steady_clock;

// The child's one descriptor besides the picture it reads: a socket to the
// parent, requests and pictures' descriptors in, answers out.
constexpr int kChannelFd = 3;

// The answer is a few records: a tag, a length, the bytes.
enum Tag : char { kHeader = 'H', kWarning = 'W', kError = 'E', kContent = 'C', kPixels = 'P' };
constexpr std::size_t kMaxAnswer = 1 << 20;

// The filter's program, compiled once in the parent; each child installs it
// as it starts, before it reads any picture.
std::vector<sock_filter> filterProgram;

}  // namespace

double decodeSeconds(const SandboxLimits& limits, bool sizeKnown, double width, double height) {
    if (limits.seconds > 0) return std::min(limits.seconds, kMaxDecodeSeconds);
    const double pixels = sizeKnown ? std::min(width * height, static_cast<double>(kMaxPixels)) : 0.0;
    return kDefaultLimitStretch * (2.0 + 0.05 * pixels / 1e6);
}

namespace {
std::shared_mutex decoderStarts;
}  // namespace

std::shared_lock<std::shared_mutex> holdDecoderStarts() { return std::shared_lock(decoderStarts); }

namespace {

// The most any one picture may be given.
double mostSeconds(const SandboxLimits& limits) {
    return decodeSeconds(limits, true, static_cast<double>(kMaxPixels), 1.0);
}

// A child's processor time over its whole life, in whole seconds: its hard
// limit, which it cannot raise. The parent replaces a child before a
// picture could take it past this.
rlim_t lifetimeSeconds(const SandboxLimits& limits) {
    return static_cast<rlim_t>(std::ceil(4 * mostSeconds(limits))) + 10;
}

// How long a child may go without using any processor time before it is
// taken as hung (blocked for ever, say, on a lock): a slow picture uses
// processor time all along, however busy the machine.
double stallSeconds(double seconds) { return std::max(seconds, 5.0); }

// The process's stops (a stopped job) do not count as time a child took:
// each wait is counted for at most what was asked of it and this much more.
constexpr double kTick = 0.25;

// Plain seconds, to the hundredth: "2", "0.25", "14.5".
std::string secondsText(double s) {
    const auto hundredths = static_cast<long long>(std::llround(s * 100));
    std::string t = std::to_string(hundredths / 100);
    if (const long long rest = hundredths % 100) {
        t += '.';
        t += static_cast<char>('0' + rest / 10);
        if (rest % 10) t += static_cast<char>('0' + rest % 10);
    }
    return t;
}

// ---- The child --------------------------------------------------------------

void sendAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(kChannelFd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::string record(Tag tag, const std::string& payload) {
    std::string r(1, tag);
    const auto n = static_cast<std::uint32_t>(payload.size());
    r.append(reinterpret_cast<const char*>(&n), sizeof n);
    return r + payload;
}

void send(Tag tag, const std::string& payload) {
    const std::string r = record(tag, payload);
    sendAll(r.data(), r.size());
}

std::uint64_t decoderMiB = kMaxDecoderMemory >> 20;

void sendError(Failure error) {
    if (error.kind == Kind::NeedsMemory) error.detail = std::to_string(decoderMiB);
    send(kError, std::string(1, static_cast<char>(error.kind)) + error.detail);
}

// The library cannot go on: the answer is sent and the child ends.
void onFatal(const std::string& reason) {
    sendError({Kind::Damaged, reason});
    _exit(0);
}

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
    if (as.rlim_cur != RLIM_INFINITY && as.rlim_cur < cap) {
        cap = as.rlim_cur;
        decoderMiB = cap > base ? (cap - base) >> 20 : 0;
    }
    as.rlim_cur = cap;
    if (as.rlim_max != RLIM_INFINITY && as.rlim_max < cap) as.rlim_cur = as.rlim_max;
    as.rlim_max = as.rlim_cur;
    setrlimit(RLIMIT_AS, &as);
}

// Only the channel to the parent stays open; standard input, output and
// error are /dev/null for reading, so that nothing written there goes out.
void arrangeDescriptors(int channel) {
    const int c = fcntl(channel, F_DUPFD, 10);
    const int null = open("/dev/null", O_RDONLY);
    if (c < 0 || null < 0) _exit(1);
    for (int std = 0; std < 3; ++std) dup2(null, std);
    if (dup2(c, kChannelFd) < 0) _exit(1);
    if (syscall(SYS_close_range, kChannelFd + 1, ~0U, 0) != 0)
        for (int fd = kChannelFd + 1; fd < 1024; ++fd) close(fd);
}

// The processor time the child may use over its life, the hard limit
// included, so that nothing it decodes can lift it (the filter refuses
// setrlimit and prlimit besides). The soft limit's SIGXCPU comes first.
void capCpu(rlim_t seconds) {
    const rlimit cpu{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
}

// The identity a decoding child takes when started by root: the overflow
// user, which owns no file.
constexpr uid_t kNobody = 65534;

// Gives up every privilege: as root, root itself (another user, or else a
// user namespace of its own), then every capability, including the bounding
// and ambient sets; the child can no longer be traced or read by other
// processes of its user. 0, or the errno of the step that failed.
int dropPrivileges() {
    if (getuid() == 0 || geteuid() == 0) {
        // The bounding set needs CAP_SETPCAP, which goes with root.
        for (int cap = 0; cap <= CAP_LAST_CAP; ++cap) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
        const bool switched = setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
                              setresuid(kNobody, kNobody, kNobody) == 0;
        // A container may map no such user; a user namespace of its own
        // still leaves the child without power outside it. Where neither is
        // allowed, the child stays uid 0 without a single capability.
        if (!switched) (void)unshare(CLONE_NEWUSER);
    }
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    const cap_t none = cap_init();
    if (!none) return errno;
    const int set = cap_set_proc(none);
    const int error = errno;
    cap_free(none);
    if (set != 0) return error;
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return errno;
    return 0;
}

// The child dies with its parent, which it checks once it has asked for
// that, in case the parent was already gone. Asked for after the identity
// changes, which clears the request.
void dieWithParent(pid_t parent) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != parent) _exit(1);
}

struct Request {
    LoadRequest load;
    double seconds;  // 0: by the header
};

// The message of one request, with room for the picture's descriptor; it
// points into itself, so it stays where it was made.
struct RequestMessage {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec io;
    msghdr message{};

    explicit RequestMessage(Request& request) : io{&request, sizeof request} {
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    RequestMessage(const RequestMessage&) = delete;
    RequestMessage& operator=(const RequestMessage&) = delete;
};

// Waits for the next request and the picture's descriptor; false when the
// parent is gone.
bool receive(Request& request, int& file) {
    RequestMessage m(request);
    ssize_t n;
    while ((n = recvmsg(kChannelFd, &m.message, 0)) < 0 && errno == EINTR) {
    }
    if (n != sizeof request) return false;
    const cmsghdr* header = CMSG_FIRSTHDR(&m.message);
    if (!header || header->cmsg_type != SCM_RIGHTS) return false;
    std::memcpy(&file, CMSG_DATA(header), sizeof file);
    return true;
}

// Once the format is known, the size goes to the parent.
void formatKnown(const PictureFormat& format) {
    // The parent gives a large picture more time once it knows the size;
    // below 0.1 megapixels the time added does not show in the limit's two
    // decimals, and the news would cost the parent a wake-up.
    if (format.sizeKnown && format.width * format.height >= 100'000) {
        const std::uint64_t size[2] = {format.width, format.height};
        send(kHeader, std::string(reinterpret_cast<const char*>(size), sizeof size));
    }
}

void decodeOne(const Request& request, int file) {
    auto picture = std::make_unique<Picture>();
    const Expected<Loaded> loaded = loadPictureFrom(
        file, request.load, *picture, formatKnown);
    close(file);
    if (!loaded) return sendError(loaded.failure());
    // One write, one wake-up of the parent.
    std::string answer = loaded->warning.empty() ? std::string() : record(kWarning, loaded->warning);
    answer += record(kContent, std::string(reinterpret_cast<const char*>(&loaded->content), sizeof(PixelArea)));
    answer += record(kPixels, std::string(reinterpret_cast<const char*>(picture->data()), sizeof(Picture)));
    sendAll(answer.data(), answer.size());
}

// A placeholder for the child's process id in the compiled filter; each
// child puts its own there before installing it.
constexpr std::uint32_t kSelfPlaceholder = 0x5e1f5e1f;

// Argument `index` of a call compared with `value`: what libseccomp's
// SCMP_A0..SCMP_A5 give, which are C compound literals, as a C++ value.
scmp_arg_cmp argument(unsigned int index, scmp_compare op, scmp_datum_t value) { return {index, op, value, 0}; }

// The filter with the child's own process id in place of the placeholder.
std::vector<sock_filter> filterForSelf() {
    std::vector<sock_filter> program = filterProgram;
    int filled = 0;
    for (sock_filter& instruction : program)
        if (instruction.code == (BPF_JMP | BPF_JEQ | BPF_K) && instruction.k == kSelfPlaceholder) {
            instruction.k = static_cast<std::uint32_t>(getpid());
            ++filled;
        }
    if (filled == 0) program.clear();
    return program;
}

// Sets up the child's confinement; 0, or the errno of what failed.
int enterSandbox(int channel, pid_t parent, rlim_t cpuSeconds, SandboxProbe* probe) {
    arrangeDescriptors(channel);
    capAddressSpace();
    capCpu(cpuSeconds);
    setDecoderFatalHook(onFatal);
    limitDecoderThreads();
    if (const int error = dropPrivileges()) return error;
    dieWithParent(parent);
    if (probe && probe->at == SandboxProbe::At::BeforeFilter) _exit(probe->run());
    // A kernel built without seccomp filters (EINVAL) decodes under the caps
    // alone; any other failure refuses every picture rather than decode
    // outside the filter.
    std::vector<sock_filter> mine = filterForSelf();
    if (mine.empty()) return ENOMEM;
    sock_fprog program{static_cast<unsigned short>(mine.size()), mine.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return errno == EINVAL ? 0 : errno;
    return 0;
}

[[noreturn]] void decoderChild(int channel, pid_t parent, rlim_t cpuSeconds, SandboxProbe* probe) {
    const int failure = enterSandbox(channel, parent, cpuSeconds, probe);
    if (probe) _exit(failure ? 126 : probe->run());
    Request request;
    for (int file; receive(request, file);) {
        if (!failure) {
            decodeOne(request, file);
            continue;
        }
        close(file);
        sendError({Kind::Unreadable, std::string("the decoder's sandbox cannot be set up: ") + std::strerror(failure)});
    }
    _exit(0);
}

// ---- The parent ---------------------------------------------------------------

// Whether an area the child names lies within the frame.
bool withinFrame(const PixelArea& a) {
    return a.x >= 0 && a.y >= 0 && a.width >= 1 && a.height >= 1 && a.width <= kPictureWidth - a.x &&
           a.height <= kPictureHeight - a.y;
}

struct Answer {
    std::string bytes;
    std::size_t parsed = 0;
    bool header = false;
    double width = 0, height = 0;
    bool error = false, pixels = false;
    Failure reason;
    std::string warning;
    PixelArea content = kWholePicture;
    std::size_t pixelsAt = 0;

    // Reads the records complete so far; false when they make no sense.
    bool parse() {
        while (bytes.size() - parsed >= 5) {
            std::uint32_t n = 0;
            std::memcpy(&n, bytes.data() + parsed + 1, sizeof n);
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
            } else if (tag == kError && n >= 1 &&
                       static_cast<unsigned char>(payload[0]) <= static_cast<unsigned char>(Failure::kLastLoadKind)) {
                error = true;
                reason = {static_cast<Kind>(payload[0]), std::string(payload + 1, n - 1)};
            } else if (tag == kContent && n == sizeof(PixelArea)) {
                std::memcpy(&content, payload, sizeof content);
                if (!withinFrame(content)) return false;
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

void buildFilter() {
    if (!filterProgram.empty()) return;
    // Calls outside this list fail with EPERM: the decoder works in memory
    // on the descriptors it is given, opens no file, and answers on one
    // socket.
    const scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    auto allow = [filter](int call) { seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0); };
    for (int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(lseek), SCMP_SYS(close),
                     SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(fcntl),
                     SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(brk),
                     SCMP_SYS(madvise), SCMP_SYS(futex), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask),
                     SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack), SCMP_SYS(exit), SCMP_SYS(exit_group),
                     SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres),
                     SCMP_SYS(gettimeofday), SCMP_SYS(time), SCMP_SYS(times), SCMP_SYS(getrusage),
                     SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(getrandom),
                     SCMP_SYS(sysinfo), SCMP_SYS(getrlimit), SCMP_SYS(uname)})
        allow(call);
    // Raising a signal in itself, as abort() does, and in no other process.
    seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, argument(0, SCMP_CMP_EQ, kSelfPlaceholder));
    // Talking only to the parent.
    seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, argument(0, SCMP_CMP_EQ, kChannelFd));
    if (kSanitized) {
        // The sanitizers probe memory through a pipe of their own and
        // write their reports to standard error.
        allow(SCMP_SYS(pipe2));
        allow(SCMP_SYS(pipe));
        seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, argument(0, SCMP_CMP_NE, kChannelFd));
    }
    seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(recvmsg), 1, argument(0, SCMP_CMP_EQ, kChannelFd));
    // Its limits are set before the filter, for good: prlimit64 only reads
    // its own (glibc's getrlimit), and setrlimit is refused.
    seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, argument(0, SCMP_CMP_EQ, 0),
                     argument(2, SCMP_CMP_EQ, 0));

    // The program, through a pipe: libseccomp exports to a descriptor.
    int exported[2];
    if (pipe2(exported, O_CLOEXEC) == 0) {
        if (seccomp_export_bpf(filter, exported[1]) == 0) {
            close(exported[1]);
            exported[1] = -1;
            sock_filter instruction;
            while (read(exported[0], &instruction, sizeof instruction) == sizeof instruction)
                filterProgram.push_back(instruction);
        }
        close(exported[0]);
        if (exported[1] >= 0) close(exported[1]);
    }
    seccomp_release(filter);
}

int openPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// The processor time a child has used so far, in seconds; negative when
// the system does not say.
double cpuSeconds(pid_t pid) {
    clockid_t clock;
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool sendRequest(int channel, Request request, int file) {
    RequestMessage m(request);
    cmsghdr* header = CMSG_FIRSTHDR(&m.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &file, sizeof file);
    return sendmsg(channel, &m.message, MSG_NOSIGNAL) == sizeof request;
}

Failure startError() { return {Kind::Unreadable, std::string("cannot start the decoder: ") + std::strerror(errno)}; }

}  // namespace

struct DecoderPool::Child {
    pid_t pid = -1;
    int channel = -1, pidfd = -1;

    rlim_t lifetime = 0;

    bool start(SandboxProbe* probe = nullptr) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
        const pid_t parent = getpid();
        {
            const std::unique_lock noLibraryCall(decoderStarts);
            pid = fork();
        }
        if (pid == 0) decoderChild(pair[1], parent, lifetime, probe);
        close(pair[1]);
        if (pid < 0) {
            close(pair[0]);
            return false;
        }
        channel = pair[0];
        pidfd = openPidfd(pid);
        return true;
    }

    // Ends the child and returns how it ended.
    int stop(bool kill) {
        if (pid < 0) return 0;
        if (kill) ::kill(pid, SIGKILL);
        close(channel);  // a waiting child sees the end of its requests
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (pidfd >= 0) close(pidfd);
        pid = channel = pidfd = -1;
        return status;
    }
};

DecoderPool::DecoderPool(unsigned children, SandboxLimits limits) : limits_(limits) {
    buildFilter();
    // A child that cannot start (a cap on processes, on descriptors) ends
    // the pool there; the first one's failure shows at the first picture.
    for (unsigned i = 0; i < std::max(children, 1u); ++i) {
        auto child = std::make_unique<Child>();
        child->lifetime = lifetimeSeconds(limits_);
        const bool started = child->start();
        if (!started && i > 0) break;
        children_.push_back(std::move(child));
    }
}

unsigned jobsWithinLimits() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return ~0u;
    // Each job holds a channel and a process descriptor for its child, and
    // for a moment the picture, a temporary file and an output; the process
    // keeps some for itself (its streams, the library's).
    constexpr rlim_t kReserved = 16, kEachJob = 6;
    if (files.rlim_cur <= kReserved + kEachJob) return 1;
    return static_cast<unsigned>(std::min<rlim_t>((files.rlim_cur - kReserved) / kEachJob, ~0u));
}

DecoderPool::~DecoderPool() {
    for (auto& child : children_) child->stop(false);
}

Expected<Loaded> DecoderPool::decode(unsigned index, const std::string& path, const LoadRequest& load,
                                     Picture& picture) {
    Child& child = *children_.at(index);
    const Expected<int> opened = openPictureFile(path);
    if (!opened) return opened.failure();
    const int file = *opened;
    // A child that this picture could take past its lifetime's processor
    // time is replaced first.
    if (child.pid >= 0 && cpuSeconds(child.pid) + mostSeconds(limits_) + 1 > static_cast<double>(child.lifetime))
        child.stop(true);
    if (child.pid < 0 && !child.start()) {
        close(file);
        return startError();
    }

    Request request{load, limits_.seconds};
    bool sent = sendRequest(child.channel, request, file);
    if (!sent) {  // the child is gone since its last picture: a new one
        child.stop(true);
        sent = child.start() && sendRequest(child.channel, request, file);
    }
    close(file);

    // The limit is on the child's processor time, so that neither a busy
    // machine nor a stopped job fails a picture; a child that uses none for
    // a while is hung.
    Answer answer;
    bool ended = !sent, killed = false, garbled = false;
    double seconds = decodeSeconds(limits_, false, 0, 0);
    const double cpuAtStart = sent ? cpuSeconds(child.pid) : 0;
    double used = 0, idle = 0;
    auto last = Clock::now();
    while (!ended && !answer.error && !answer.pixels) {
        if (answer.header) seconds = decodeSeconds(limits_, true, answer.width, answer.height);
        const double cpu = cpuSeconds(child.pid);
        if (cpu >= 0 && cpuAtStart >= 0 && cpu - cpuAtStart > used) {
            used = cpu - cpuAtStart;
            idle = 0;
        } else if (cpu < 0 || cpuAtStart < 0) {
            used += idle;  // no processor clock: the wall clock stands in
            idle = 0;
        }
        if (used >= seconds || idle >= stallSeconds(seconds)) {
            killed = true;
            break;
        }
        const double wait = std::min(seconds - used, kTick);
        pollfd fds[2] = {{child.channel, POLLIN, 0}, {child.pidfd, POLLIN, 0}};
        const int ready = poll(fds, child.pidfd >= 0 ? 2 : 1, static_cast<int>(std::ceil(wait * 1000)) + 1);
        const auto now = Clock::now();
        idle += std::min(std::chrono::duration<double>(now - last).count(), wait + kTick);
        last = now;
        if (ready < 0 && errno != EINTR) break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[64 << 10];
            const ssize_t n = read(child.channel, buffer, sizeof buffer);
            if (n > 0) {
                answer.bytes.append(buffer, static_cast<std::size_t>(n));
                garbled = !answer.parse() || answer.bytes.size() > kMaxAnswer;
                if (garbled) break;
            } else if (n == 0 || errno != EINTR) {
                ended = true;
            }
        } else if (child.pidfd >= 0 && (fds[1].revents & POLLIN)) {
            ended = true;
        }
    }

    if (answer.pixels && !garbled) {
        std::memcpy(picture.data(), answer.bytes.data() + answer.pixelsAt, sizeof(Picture));
        return Loaded{answer.warning, answer.content};
    }
    // A child that refused a picture is not trusted with the next one.
    const int status = child.stop(!answer.error || killed || garbled);
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (killed || signal == SIGXCPU) return Failure{Kind::TooSlow, secondsText(seconds)};
    if (answer.error && !garbled) return answer.reason;
    if (signal != 0 && signal != SIGKILL) return Failure{Kind::Crashed, "signal " + std::to_string(signal)};
    if (!sent) return startError();
    return Failure{Kind::Crashed, signal ? "signal " + std::to_string(signal)
                                         : "exit status " + std::to_string(WEXITSTATUS(status))};
}

int runSandboxed(SandboxProbe& probe) {
    buildFilter();
    DecoderPool::Child child;
    child.lifetime = lifetimeSeconds({});
    if (!child.start(&probe)) return -1;
    const int status = child.stop(false);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tavorin::cli
