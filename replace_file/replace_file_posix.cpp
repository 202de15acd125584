// File publishing on POSIX systems: mkstemp beside the target, fsync, then a
// rename (replacing) or a no-replace move (renameat2, or link and unlink
// where the file system lacks it).
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <linux/magic.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <cstring>
#include <ctime>
#include <utility>

#include "replace_file.h"

namespace tavorin {

struct PendingFile::Staged {
    std::string target;
    std::string temporary;  // removed on drop while not empty
    std::string bytes;      // for a target written into
    int into = -1;          // that target (a device, a FIFO), open for writing
    Existing existing = Existing::Replace;
    bool created = false;   // no file was at the target when prepared
    dev_t device = 0;       // the published file, for withdraw
    ino_t inode = 0;
};

namespace {

// Every temporary file that exists, for removeTemporaryFiles: made and
// named under the lock, so that none is made after they were removed.
std::mutex temporariesLock;
std::set<std::string>& temporaries() {
    static std::set<std::string> names;
    return names;
}

void forget(const std::string& temporary) {
    const std::lock_guard lock(temporariesLock);
    temporaries().erase(temporary);
}

}  // namespace

void PendingFile::Drop::operator()(Staged* staged) const {
    if (!staged->temporary.empty()) {
        unlink(staged->temporary.c_str());
        forget(staged->temporary);
    }
    if (staged->into >= 0) close(staged->into);
    delete staged;
}

void removeTemporaryFiles() {
    temporariesLock.lock();  // held for good: the process is ending
    for (const std::string& name : temporaries()) unlink(name.c_str());
}

namespace {

std::error_code fromErrno(int e) { return {e ? e : EIO, std::generic_category()}; }

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Writes every byte; 0 or the errno of the failure. A reader of a FIFO that
// has gone away is an error (EPIPE) here, not a signal that ends the process.
int writeAll(int fd, const std::string& bytes) {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    int error = 0;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error == EPIPE) {
        // Take the SIGPIPE this write raised before it is unblocked.
        const timespec now{0, 0};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return error;
}

// Moves from onto to unless something is there already (std::errc::file_exists).
std::error_code moveIfAbsent(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fromErrno(errno);
    // A kernel or file system without the flag: a hard link fails as well
    // when the name is taken.
    if (link(from.c_str(), to.c_str()) != 0) return fromErrno(errno);
    unlink(from.c_str());
    return {};
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A folder of device nodes or of the kernel's own files, where a file of
// ours has no business: /dev (a rename there could replace /dev/stdout),
// /proc, /sys, a terminal's folder.
bool amongDevices(const std::string& folder) {
    struct statfs fs {};
    if (statfs(folder.c_str(), &fs) == 0 &&
        (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC || fs.f_type == DEVPTS_SUPER_MAGIC))
        return true;
    char* real = realpath(folder.c_str(), nullptr);
    const bool dev = real && (std::strcmp(real, "/dev") == 0 || std::strncmp(real, "/dev/", 5) == 0);
    std::free(real);
    return dev;
}

}  // namespace

int streamDescriptor(const std::string& path) {
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t n = std::strlen(folder);
        if (path.compare(0, n, folder) != 0 || path.size() == n || path.size() > n + 9) continue;
        int fd = 0;
        for (std::size_t i = n; i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9') return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

bool PendingFile::writesInto() const { return staged_ && staged_->into >= 0; }

std::error_code PendingFile::stage(const std::string& path, std::string bytes, Existing existing) {
    std::unique_ptr<Staged, Drop> staged(new Staged);
    staged->target = path;
    staged->existing = existing;

    // One of our own streams is written into, as "-" is.
    if (const int stream = streamDescriptor(path); stream >= 0) {
        staged->into = fcntl(stream, F_DUPFD_CLOEXEC, 3);
        if (staged->into < 0) return fromErrno(errno);
        staged->bytes = std::move(bytes);
        staged_ = std::move(staged);
        return {};
    }

    // Whatever is at the name, a link to anything included, is kept unless
    // it may be replaced.
    struct stat name {}, target {};
    const bool named = lstat(path.c_str(), &name) == 0;
    const bool there = named && stat(path.c_str(), &target) == 0;
    if (there && S_ISDIR(target.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if (named && existing == Existing::Keep) return std::make_error_code(std::errc::file_exists);
    staged->created = !named;
    if (there && !S_ISREG(target.st_mode)) {
        // Replacing a device or a FIFO by a regular file would break whatever
        // uses it; it is written into instead. Opened now, so that a failure
        // shows before any other file is published, and without waiting: a
        // FIFO that no process reads fails at once (ENXIO).
        staged->into = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (staged->into < 0) return fromErrno(errno);
        const int flags = fcntl(staged->into, F_GETFL);
        if (flags < 0 || fcntl(staged->into, F_SETFL, flags & ~O_NONBLOCK) != 0) return fromErrno(errno);
        staged->bytes = std::move(bytes);
        staged_ = std::move(staged);
        return {};
    }
    if (amongDevices(folderOf(path))) return std::make_error_code(std::errc::operation_not_permitted);

    // A short name, so that any name the folder accepts for the target works.
    std::string temporary = folderOf(path) + "/.tavorin-XXXXXX";
    int fd;
    {
        const std::lock_guard lock(temporariesLock);
        fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd >= 0) temporaries().insert(temporary);
    }
    if (fd < 0) return fromErrno(errno);
    staged->temporary = temporary;

    int error = writeAll(fd, bytes);
    // A replaced file keeps its owner (where permitted) and permissions;
    // a new one gets what a plain create would give it.
    if (!error && there) (void)!fchown(fd, target.st_uid, target.st_gid);
    if (!error && fchmod(fd, there ? target.st_mode & 0777 : newFileMode()) != 0) error = errno;
    struct stat made {};
    if (!error && fsync(fd) != 0) error = errno;
    if (!error && fstat(fd, &made) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    if (error) return fromErrno(error);
    staged->device = made.st_dev;
    staged->inode = made.st_ino;
    staged_ = std::move(staged);
    return {};
}

std::error_code PendingFile::publish() {
    Staged& staged = *staged_;
    std::error_code result;
    if (staged.into >= 0) {
        int error = writeAll(staged.into, staged.bytes);
        if (close(staged.into) != 0 && !error) error = errno;
        staged.into = -1;
        if (error) result = fromErrno(error);
    } else if (staged.existing == Existing::Keep) {
        result = moveIfAbsent(staged.temporary, staged.target);
    } else if (std::rename(staged.temporary.c_str(), staged.target.c_str()) != 0) {
        result = fromErrno(errno);
    }
    if (!result && !staged.temporary.empty()) {
        forget(staged.temporary);
        staged.temporary.clear();
    }
    return result;
}

bool PendingFile::withdraw() {
    if (!staged_ || !published_ || !staged_->created || staged_->inode == 0) return false;
    const Staged& staged = *staged_;
    struct stat now {};
    const bool ours = lstat(staged.target.c_str(), &now) == 0 && now.st_dev == staged.device &&
                      now.st_ino == staged.inode;
    const bool removed = ours && unlink(staged.target.c_str()) == 0;
    discard();
    return removed;
}

}  // namespace tavorin
