// Where a program's bytes go: standard output, or a file prepared beside its
// target and published with the picture's other files (output_plan.h).
#pragma once

#include <optional>
#include <string>

#include "failure.h"
#include "replace_file.h"

namespace tavorin::cli {

// A closed standard stream is held by /dev/null opened the other way, so
// that no file or pipe the converter opens takes its place (and the
// program's text with it) while writing to it still fails. False when it
// cannot be held.
bool holdStandardStreams();

// Writes the bytes to standard output for "-", else prepares them in file.
std::optional<Failure> prepareOutput(const std::string& output, const std::string& bytes, Existing existing,
                                     PendingFile& file);

}  // namespace tavorin::cli
