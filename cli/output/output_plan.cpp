/*
 * Decides which output paths a picture may write, and later puts its prepared files in place as a
 * pair. Paths are turned into lists of keys, and two paths count as one file when their lists
 * share a key. The constructor records the keys of the input pictures; each claim is checked
 * against these and against earlier claims, and is recorded only when it passes. Publishing keeps
 * no state of the plan: it commits the prepared files in turn and withdraws the earlier ones when
 * one fails.
 */
#include "output/output_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace tavorin::cli {

namespace {

// Device and inode together identify a file whatever path led to it, so a hard link and its other
// name give the same key.
std::string fileKey(const struct stat& st) {
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The keys of a stream: the stream itself, and the file it is open on.
std::vector<std::string> streamKeys(int fd) {
    std::vector<std::string> keys{"stream " + std::to_string(fd)};
    struct stat st {};
    if (fstat(fd, &st) == 0) keys.push_back(fileKey(st));
    return keys;
}

// An output usually does not exist yet, so its first key is the folder's device and inode plus the
// name: "a.txt" and "./a.txt" meet there. The second key, added when something exists at the path,
// makes links meet their target.
std::vector<std::string> identify(const std::string& path) {
    if (path == "-") return streamKeys(1);
    if (const int fd = streamDescriptor(path); fd >= 0) return streamKeys(fd);
    std::vector<std::string> keys;
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        keys.push_back(fileKey(st) + "/" + name);
    } else {
        // Without a folder to stat, the path's normalised text has to serve as the key, so two
        // spellings such as "x/../y/a" and "y/a" still meet.
        std::error_code ec;
        keys.push_back(std::filesystem::absolute(path, ec).lexically_normal().string());
    }
    if (stat(path.c_str(), &st) == 0) keys.push_back(fileKey(st));
    return keys;
}

// A picture's keys: "-" is standard input (and the file it is open on, which
// no output may then be).
std::vector<std::string> identifyPicture(const std::string& picture) {
    return picture == "-" ? streamKeys(0) : identify(picture);
}

// The picture that one of the keys names in `owners`, or null.
const std::string* owner(const std::vector<std::string>& keys,
                         const std::unordered_map<std::string, std::string>& owners) {
    for (const std::string& key : keys)
        if (const auto found = owners.find(key); found != owners.end()) return &found->second;
    return nullptr;
}

bool meet(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::any_of(a.begin(), a.end(),
                       [&](const std::string& key) { return std::find(b.begin(), b.end(), key) != b.end(); });
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Failure alreadyExists(const std::string& role, const std::string& path) {
    return {Failure::Kind::Exists, role + " " + path};
}

Failure refused(const std::string& why) { return {Failure::Kind::Refused, why}; }

Failure cannotWrite(const std::string& path, const std::string& why) {
    return {Failure::Kind::CannotWrite, path + ": " + why};
}

}  // namespace

OutputPlan::OutputPlan(const std::vector<std::string>& pictures, bool force) : force_(force) {
    // Where two pictures share a key, emplace keeps the first one.
    for (const std::string& picture : pictures)
        for (const std::string& key : identifyPicture(picture)) pictures_.emplace(key, picture);
}

// Tests one output and changes nothing, so that claim can test both outputs before it records
// either. `program` is null when the program itself is tested; for the preview it holds the
// program's keys, which are not in claimed_ yet.
std::optional<Failure> OutputPlan::check(const std::string& picture, const std::string& role,
                                         const std::string& path, bool named, const Identity& identity,
                                         const Identity* program) const {
    const std::string what = role + " " + path;
    // Tested before the whole list, which would match this picture too and give the less exact
    // message.
    if (meet(identity, identifyPicture(picture))) return refused(what + " is the picture itself");
    if (owner(identity, pictures_)) return refused(what + " is one of the pictures to convert");
    if (program && meet(identity, *program)) return refused(what + " is the program file");
    if (const std::string* other = owner(identity, claimed_)) return refused(what + " is also the output of " + *other);
    if (path == "-" || streamDescriptor(path) >= 0) return std::nullopt;  // written into, as asked
    if (isFolder(path)) return refused(what + " is a folder");
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as a name that is
    // taken.
    if (lstat(path.c_str(), &st) != 0) return std::nullopt;
    // Whatever is at the name, a link to a device included, is left alone
    // without --force; with it, a device or FIFO only when it was named.
    if (!force_) return alreadyExists(role, path);
    // stat follows links here, so an unnamed link to a device is refused like the device itself.
    if (!named && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return refused(what + " is not a regular file (name it with --output to write into it)");
    return std::nullopt;
}

// Keys are recorded only after both outputs pass, so a picture refused for its preview does not
// keep its program's name from a later picture.
std::optional<Failure> OutputPlan::claim(const std::string& picture, const PictureOutputs& outputs) {
    const Identity program = identify(outputs.program);
    if (auto why = check(picture, "output", outputs.program, outputs.programNamed, program, nullptr)) return why;
    Identity preview;
    if (!outputs.preview.empty()) {
        preview = identify(outputs.preview);
        if (auto why = check(picture, "preview", outputs.preview, true, preview, &program)) return why;
    }
    // The cast gives both pointers one type, which the braced list needs. Without a preview its
    // list is empty and adds nothing.
    for (const Identity* identity : {&program, static_cast<const Identity*>(&preview)})
        for (const std::string& key : *identity) claimed_.emplace(key, picture);
    return std::nullopt;
}

// Three errors get words of their own; file_exists also gets the Exists kind, the same failure
// that the check before decoding gives for a taken name.
Failure writeFailure(const std::string& role, const std::string& path, std::error_code error) {
    if (error == std::errc::file_exists) return alreadyExists(role, path);
    if (error == std::errc::no_such_device_or_address) return cannotWrite(path, "no process reads it");
    if (error == std::errc::operation_not_permitted) return cannotWrite(path, "a file cannot be made in that folder");
    return cannotWrite(path, error.message());
}

std::optional<Failure> publishTogether(PendingFile* program, const std::string& programPath, PendingFile* preview,
                            const std::string& previewPath) {
    struct Output {
        PendingFile* file;
        const char* role;
        const std::string* path;
    };
    std::vector<Output> order;
    // Null files are left out, so the rest can use each pointer without a test.
    for (const Output& o : {Output{program, "output", &programPath}, Output{preview, "preview", &previewPath}})
        if (o.file) order.push_back(o);
    // What is written into (a device, a FIFO, a stream) cannot be taken
    // back: it goes first, so that its failure leaves every file as it was.
    std::stable_partition(order.begin(), order.end(), [](const Output& o) { return o.file->writesInto(); });
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (auto ec = order[i].file->commit()) {
            // Only the outputs before the failed one were committed, so only those are withdrawn.
            // With a program at 0 and a preview failing at 1, the program is withdrawn and the
            // preview's failure returned.
            for (std::size_t j = 0; j < i; ++j) order[j].file->withdraw();
            return writeFailure(order[i].role, *order[i].path, ec);
        }
    }
    return std::nullopt;
}

}  // namespace tavorin::cli
