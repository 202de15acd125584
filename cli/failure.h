// The command line's one way to fail: a Failure says what went wrong in a
// kind and the words that vary; describe() alone turns it into the text the
// user reads. Functions that can fail return std::optional<Failure>, or
// Expected<T> when they make something.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tavorin::cli {

struct Failure {
    enum class Kind {
        // Loading a picture: reading the file, the decoder, the sandbox around it.
        Unreadable,   // the file itself: detail says why ("is a folder, not a picture")
        NotAPicture,  // no format we read
        TooLarge,     // detail: "picture of W x H exceeds ..."
        NeedsMemory,  // detail: the cap in MiB
        Damaged,      // detail: what is wrong, or empty
        Unsupported,  // detail: the feature, or empty
        Crashed,      // detail: "signal 6", "exit status 1"
        TooSlow,      // detail: the limit in seconds, as worded
        // Writing what was made from it.
        Refused,       // detail: why an output may not be written ("output a.txt is a folder")
        Exists,        // detail: the output, "output a.txt" or "preview a.png"
        CannotWrite,   // detail: "PATH: the system's reason"
        StdoutFailed,  // detail: the system's reason
        OverLimit,     // detail: what the program takes and the limit it passes
        NotWritten,    // an album: detail "N of M", the pictures that failed
    };
    // The last kind of loading, which the decoding child sends as one byte.
    static constexpr Kind kLastLoadKind = Kind::TooSlow;

    Kind kind = Kind::Damaged;
    std::string detail;
};

// One line a user understands.
std::string describe(const Failure& failure);

// A value, or the failure that kept it from being made.
template <class T>
class Expected {
public:
    Expected(T value) : state_(std::move(value)) {}
    Expected(Failure failure) : state_(std::move(failure)) {}

    explicit operator bool() const { return state_.index() == 0; }
    T& operator*() { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    const Failure& failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

}  // namespace tavorin::cli
