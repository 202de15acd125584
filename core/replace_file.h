// Safe file replacement: the new contents go to a temporary file in the
// target's folder, which is moved over the target only once every byte has
// been written and flushed. On any failure the temporary file is removed and
// an existing target is left exactly as it was.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <system_error>

namespace tavorin {

// A file written in full beside its target and not yet moved over it, so
// that several files can be made complete before any of them replaces what
// was there. Discarded (the temporary removed) unless committed.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile() { discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // `write` fills the stream; returning false abandons the file. Empty on
    // success, else the first error met (nothing is left behind then).
    std::error_code prepare(const std::string& path,
                            const std::function<bool(std::ostream&)>& write);
    // Moves the prepared file over its target.
    std::error_code commit();
    void discard();

private:
    std::string target_;
    std::string temporary_;
};

// prepare and commit in one.
std::error_code replaceFile(const std::string& path,
                            const std::function<bool(std::ostream&)>& write);

}  // namespace tavorin
