#include "replace_file.h"

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <streambuf>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavorin {

namespace {

// An output stream buffer over a C stream that remembers the first error.
class StdioBuf : public std::streambuf {
public:
    explicit StdioBuf(std::FILE* f) : file_(f) {}
    int firstErrno() const { return errno_; }

protected:
    // Supports tellp() only, so that callers can count what they wrote.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (off != 0 || dir != std::ios_base::cur) return pos_type(off_type(-1));
        return pos_type(off_type(std::ftell(file_)));
    }
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (errno_) return 0;
        errno = 0;
        const std::size_t done = std::fwrite(s, 1, static_cast<std::size_t>(n), file_);
        if (done != static_cast<std::size_t>(n)) errno_ = errno ? errno : EIO;
        return static_cast<std::streamsize>(done);
    }

private:
    std::FILE* file_;
    int errno_ = 0;
};

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of(
#ifdef _WIN32
        "/\\:"
#else
        "/"
#endif
    );
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
#ifdef _WIN32
    if (path[slash] == ':') return path.substr(0, slash + 1);
#endif
    return path.substr(0, slash);
}

std::error_code fromErrno(int e) { return {e ? e : EIO, std::generic_category()}; }

#ifdef _WIN32
std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}
#endif

// Creates a new, empty, uniquely named file in folder and opens it.
std::error_code createTemporary(const std::string& folder, const std::string& path,
                                std::string& name, std::FILE*& file) {
#ifdef _WIN32
    (void)path;
    char buf[MAX_PATH];
    if (GetTempFileNameA(folder.c_str(), "tav", 0, buf) == 0) return lastError();
    name = buf;
    file = std::fopen(buf, "wb");
    if (!file) {
        const int e = errno;
        DeleteFileA(buf);
        return fromErrno(e);
    }
#else
    const auto slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "/." + base + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return fromErrno(errno);
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    name = pattern;
    file = fdopen(fd, "wb");
    if (!file) {
        const int e = errno;
        close(fd);
        unlink(name.c_str());
        return fromErrno(e);
    }
#endif
    return {};
}

// Flushes, makes the bytes durable, and closes; the first error wins.
int finish(std::FILE* file, int error) {
    if (!error && std::fflush(file) != 0) error = errno ? errno : EIO;
#ifndef _WIN32
    if (!error && fsync(fileno(file)) != 0) error = errno ? errno : EIO;
#endif
    if (std::fclose(file) != 0 && !error) error = errno ? errno : EIO;
    return error;
}

std::error_code moveOver(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastError();
#else
    if (std::rename(from.c_str(), to.c_str()) != 0) return fromErrno(errno);
#endif
    return {};
}

void removeFile(const std::string& name) {
#ifdef _WIN32
    DeleteFileA(name.c_str());
#else
    unlink(name.c_str());
#endif
}

}  // namespace

std::error_code PendingFile::prepare(const std::string& path,
                                     const std::function<bool(std::ostream&)>& write) {
    discard();
    if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);

    std::string temporary;
    std::FILE* file = nullptr;
    if (auto ec = createTemporary(folderOf(path), path, temporary, file)) return ec;

    StdioBuf buf(file);
    std::ostream out(&buf);
    const bool wanted = write(out);
    out.flush();
    int error = buf.firstErrno();
    if (!error && !out) error = EIO;
    error = finish(file, error);

    std::error_code result;
    if (error)
        result = fromErrno(error);
    else if (!wanted)
        result = std::make_error_code(std::errc::operation_canceled);

    if (result) {
        removeFile(temporary);
        return result;
    }
    target_ = path;
    temporary_ = temporary;
    return {};
}

std::error_code PendingFile::commit() {
    if (temporary_.empty()) return std::make_error_code(std::errc::invalid_argument);
    const std::error_code result = moveOver(temporary_, target_);
    if (result) removeFile(temporary_);
    temporary_.clear();
    return result;
}

void PendingFile::discard() {
    if (!temporary_.empty()) removeFile(temporary_);
    temporary_.clear();
}

std::error_code replaceFile(const std::string& path,
                            const std::function<bool(std::ostream&)>& write) {
    PendingFile file;
    if (auto ec = file.prepare(path, write)) return ec;
    return file.commit();
}

}  // namespace tavorin
