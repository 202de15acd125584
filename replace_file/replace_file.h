// Safe file publishing: the new contents go to a temporary file in the
// target's folder, which is moved onto the target only once every byte has
// been written and flushed to disk. On any failure the temporary file is
// removed and an existing target is left exactly as it was.
//
// The platform parts live in replace_file_posix.cpp and replace_file_win32.cpp;
// the conversion core knows nothing of files.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <system_error>

namespace tavorin {

// What publishing does with a file that is already at the target's name.
enum class Existing {
    Keep,     // leave it and fail with std::errc::file_exists, even when it
              // appears only while the new file is being made
    Replace,  // replace it, keeping its permissions
};

// A file written in full beside its target and not yet published, so that
// several files can be made complete before any of them lands. Discarded
// (the temporary removed) unless committed.
//
// With Existing::Replace, a target that exists and is neither a regular file
// nor a folder (a device, a FIFO; POSIX only) is opened when prepared (a FIFO
// without waiting for a reader: none is a failure) and written into on
// commit, never replaced. A name for one of the process's own streams
// (/dev/stdout, /dev/stderr, /dev/fd/N) is written into whatever the
// setting. No file is made in a folder of devices (/dev, /proc). The contents are held in memory until then: this is for
// files of modest size.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // `write` fills the stream; returning false abandons the file. Empty on
    // success, else the first error met (nothing is left behind then).
    std::error_code prepare(const std::string& path, const std::function<bool(std::ostream&)>& write,
                            Existing existing = Existing::Replace);
    // The same for contents already made.
    std::error_code prepare(const std::string& path, std::string bytes, Existing existing = Existing::Replace);
    // Publishes the prepared file at its target.
    std::error_code commit();
    // Whether commit writes into what is at the target (a device, a FIFO, a
    // stream), which cannot be taken back, rather than moving a file there.
    bool writesInto() const;
    // Removes what commit just published when it made a new file there (and
    // the file is still the one it made); true if it did. A replaced file or
    // a device written into cannot be taken back.
    bool withdraw();
    void discard();

private:
    // What each platform keeps from prepare to commit and after; dropping it
    // removes a temporary file that was not published.
    struct Staged;
    struct Drop {
        void operator()(Staged* staged) const;
    };
    std::error_code stage(const std::string& path, std::string bytes, Existing existing);
    // Moves (or writes) the staged file onto its target; on success nothing
    // is left for the drop to remove.
    std::error_code publish();
    std::unique_ptr<Staged, Drop> staged_;
    bool published_ = false;
};

// The descriptor that path names when it is one of this process's streams
// (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), else -1.
int streamDescriptor(const std::string& path);

// Removes every temporary file not yet published, for a process that is
// ending by a signal; no file can be prepared after it. Finished files stay.
void removeTemporaryFiles();

// prepare and commit in one.
std::error_code replaceFile(const std::string& path, const std::function<bool(std::ostream&)>& write,
                            Existing existing = Existing::Replace);
std::error_code replaceFile(const std::string& path, std::string bytes, Existing existing = Existing::Replace);

}  // namespace tavorin
