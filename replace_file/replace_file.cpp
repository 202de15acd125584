// The platform-free part of file publishing: the contents are made in memory
// first, so that a writer that fails touches no file at all.
#include "replace_file.h"

#include <sstream>
#include <utility>

namespace tavorin {

std::error_code PendingFile::prepare(const std::string& path,
                                     const std::function<bool(std::ostream&)>& write, Existing existing) {
    // Any earlier staged file goes first, so after a failed prepare commit returns
    // invalid_argument instead of publishing old contents.
    discard();
    if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    std::ostringstream out;
    const bool wanted = write(out);
    // Tested before the writer's answer, so a broken stream reports io_error even when the writer
    // also returned false.
    if (!out) return std::make_error_code(std::errc::io_error);
    if (!wanted) return std::make_error_code(std::errc::operation_canceled);
    return stage(path, std::move(out).str(), existing);
}

std::error_code PendingFile::prepare(const std::string& path, std::string bytes, Existing existing) {
    discard();
    if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    return stage(path, std::move(bytes), existing);
}

std::error_code PendingFile::commit() {
    // Each successful prepare allows one commit; another needs a new prepare.
    if (!staged_ || published_) return std::make_error_code(std::errc::invalid_argument);
    if (auto ec = publish()) {
        // Dropping the staged state removes its temporary file, so a failed commit cannot simply
        // be retried.
        staged_.reset();
        return ec;
    }
    // staged_ is kept after success because withdraw needs its target and file identity.
    published_ = true;
    return {};
}

void PendingFile::discard() {
    staged_.reset();
    published_ = false;
}

std::error_code replaceFile(const std::string& path, const std::function<bool(std::ostream&)>& write,
                            Existing existing) {
    PendingFile file;
    // On an early return the destructor of file cleans up whatever is still staged.
    if (auto ec = file.prepare(path, write, existing)) return ec;
    return file.commit();
}

std::error_code replaceFile(const std::string& path, std::string bytes, Existing existing) {
    PendingFile file;
    if (auto ec = file.prepare(path, std::move(bytes), existing)) return ec;
    return file.commit();
}

}  // namespace tavorin
