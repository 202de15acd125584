#include "output/output_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace tavorin::cli {

namespace {

std::string fileKey(const struct stat& st) {
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::vector<std::string> identify(const std::string& path) {
    std::vector<std::string> keys;
    if (path == "-") return keys;  // standard input or output: no file of the run
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        keys.push_back(fileKey(st) + "/" + name);
    } else {
        std::error_code ec;
        keys.push_back(std::filesystem::absolute(path, ec).lexically_normal().string());
    }
    if (stat(path.c_str(), &st) == 0) keys.push_back(fileKey(st));
    return keys;
}

bool meet(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::any_of(a.begin(), a.end(),
                       [&](const std::string& key) { return std::find(b.begin(), b.end(), key) != b.end(); });
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name taken by a regular file or a link; a device or FIFO is written
// into, which replaces nothing.
bool isTaken(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    return stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

Failure alreadyExists(const std::string& role, const std::string& path) {
    return {Failure::Kind::Exists, role + " " + path};
}

Failure refused(const std::string& why) { return {Failure::Kind::Refused, why}; }

}  // namespace

OutputPlan::OutputPlan(const std::vector<std::string>& pictures, bool force) : force_(force) {
    for (const std::string& picture : pictures) pictures_.emplace_back(picture, identify(picture));
}

std::optional<Failure> OutputPlan::check(const std::string& picture, const std::string& role,
                                         const std::string& path, const Identity& identity,
                                         const Identity* program) const {
    const std::string what = role + " " + path;
    if (meet(identity, identify(picture))) return refused(what + " is the picture itself");
    for (const auto& other : pictures_)
        if (meet(identity, other.second)) return refused(what + " is one of the pictures to convert");
    if (program && meet(identity, *program)) return refused(what + " is the program file");
    for (const Claimed& c : claimed_)
        if (meet(identity, c.identity)) return refused(what + " is also the output of " + c.picture);
    if (isFolder(path)) return refused(what + " is a folder");
    if (!force_ && isTaken(path)) return alreadyExists(role, path);
    return std::nullopt;
}

std::optional<Failure> OutputPlan::claim(const std::string& picture, const PictureOutputs& outputs) {
    std::vector<Claimed> mine;
    if (outputs.program != "-") {
        const Identity identity = identify(outputs.program);
        if (auto why = check(picture, "output", outputs.program, identity, nullptr)) return why;
        mine.push_back({identity, picture});
    }
    if (!outputs.preview.empty()) {
        const Identity identity = identify(outputs.preview);
        const Identity* program = mine.empty() ? nullptr : &mine.front().identity;
        if (auto why = check(picture, "preview", outputs.preview, identity, program)) return why;
        mine.push_back({identity, picture});
    }
    claimed_.insert(claimed_.end(), mine.begin(), mine.end());
    return std::nullopt;
}

Failure writeFailure(const std::string& role, const std::string& path, std::error_code error) {
    if (error == std::errc::file_exists) return alreadyExists(role, path);
    return {Failure::Kind::CannotWrite, path + ": " + error.message()};
}

std::optional<Failure> publishTogether(PendingFile* program, const std::string& programPath, PendingFile* preview,
                            const std::string& previewPath) {
    if (program)
        if (auto ec = program->commit()) return writeFailure("output", programPath, ec);
    if (preview) {
        if (auto ec = preview->commit()) {
            if (program) program->withdraw();
            return writeFailure("preview", previewPath, ec);
        }
    }
    return std::nullopt;
}

}  // namespace tavorin::cli
