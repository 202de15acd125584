// Which files each picture of a run may write, decided before it is decoded,
// and how its files are published together afterwards.
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "failure.h"
#include "replace_file.h"

namespace tavorin::cli {

// The files one picture writes: its program ("-" for standard output) and
// its preview (empty for none).
struct PictureOutputs {
    std::string program;
    std::string preview;
    // The program's name was given (--output), not made from the picture's:
    // only a name given is written into when it is a device or a FIFO.
    bool programNamed = true;
};

// Refuses outputs that would destroy something or that another picture of
// the run writes: without force, any name that is taken (a file, a link, a
// device, a FIFO); with it, a device or FIFO that was not named. Two outputs
// that are one file or one stream ("-" and /dev/stdout) are refused too. A
// picture's outputs are its own once claimed, whatever becomes of its
// conversion, so the outcome does not depend on the order in which pictures
// finish. Each claim costs the same however many came before.
class OutputPlan {
public:
    OutputPlan(const std::vector<std::string>& pictures, bool force);

    // Nothing when the picture may write its outputs (they are claimed then),
    // else why the picture is refused.
    std::optional<Failure> claim(const std::string& picture, const PictureOutputs& outputs);

    // What publishing does with a file that appears at a claimed name later.
    Existing existing() const { return force_ ? Existing::Replace : Existing::Keep; }

private:
    // Ways of naming one file: its folder and name, and the file itself
    // when it exists, so that links and spellings of a path meet.
    using Identity = std::vector<std::string>;
    std::optional<Failure> check(const std::string& picture, const std::string& role, const std::string& path,
                      bool named, const Identity& identity, const Identity* program) const;

    // Each key of each picture of the run, with the first picture it names.
    std::unordered_map<std::string, std::string> pictures_;
    // Each key of each output claimed, with the picture that claimed it.
    std::unordered_map<std::string, std::string> claimed_;
    bool force_;
};

// A failure to prepare or publish path, the output of that role.
Failure writeFailure(const std::string& role, const std::string& path, std::error_code error);

// Publishes a picture's prepared files, its program first (null when it went
// to standard output); when the preview cannot follow, a program just made
// is withdrawn.
std::optional<Failure> publishTogether(PendingFile* program, const std::string& programPath, PendingFile* preview,
                            const std::string& previewPath);

}  // namespace tavorin::cli
