// File publishing on Windows: GetTempFileName beside the target, the bytes
// flushed to disk (FlushFileBuffers) before MoveFileEx moves the file onto
// its target with MOVEFILE_WRITE_THROUGH, so that a crash after the move
// cannot leave an empty file.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "replace_file.h"

namespace tavorin {

struct PendingFile::Staged {
    std::string target;
    std::string temporary;  // removed on drop while not empty
    Existing existing = Existing::Replace;
    bool created = false;  // no file was at the target when prepared
};

void PendingFile::Drop::operator()(Staged* staged) const {
    if (!staged->temporary.empty()) DeleteFileA(staged->temporary.c_str());
    delete staged;
}

// Every target here is a file of its own.
int streamDescriptor(const std::string&) { return -1; }

bool PendingFile::writesInto() const { return false; }

// The Windows program is never interrupted with files half made.
void removeTemporaryFiles() {}

namespace {

std::error_code lastError() {
    const DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
    return {static_cast<int>(e), std::system_category()};
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\:");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    if (path[slash] == ':') return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// Writes every byte and flushes them to disk; empty or the first error.
std::error_code writeDurably(const std::string& name, const std::string& bytes) {
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastError();
    std::error_code result;
    for (std::size_t done = 0; !result && done < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            result = lastError();
        done += written;
    }
    if (!result && !FlushFileBuffers(file)) result = lastError();
    if (!CloseHandle(file) && !result) result = lastError();
    return result;
}

}  // namespace

std::error_code PendingFile::stage(const std::string& path, std::string bytes, Existing existing) {
    std::unique_ptr<Staged, Drop> staged(new Staged);
    staged->target = path;
    staged->existing = existing;

    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool there = attributes != INVALID_FILE_ATTRIBUTES;
    if (there && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::make_error_code(std::errc::is_a_directory);
    if (there && existing == Existing::Keep) return std::make_error_code(std::errc::file_exists);
    staged->created = !there;

    char temporary[MAX_PATH];
    if (GetTempFileNameA(folderOf(path).c_str(), "tav", 0, temporary) == 0) return lastError();
    staged->temporary = temporary;
    if (auto ec = writeDurably(staged->temporary, bytes)) return ec;
    staged_ = std::move(staged);
    return {};
}

std::error_code PendingFile::publish() {
    Staged& staged = *staged_;
    const DWORD flags =
        MOVEFILE_WRITE_THROUGH | (staged.existing == Existing::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExA(staged.temporary.c_str(), staged.target.c_str(), flags)) return lastError();
    staged.temporary.clear();
    return {};
}

bool PendingFile::withdraw() {
    const bool removed = staged_ && published_ && staged_->created &&
                         DeleteFileA(staged_->target.c_str());
    discard();
    return removed;
}

}  // namespace tavorin
