// Numbers on the command line: plain decimal only (no sign, exponent,
// hexadecimal form, "nan" or "inf", which CLI11 and strtod would take),
// worded the same way for every option.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace tavorin::cli {

// What is wrong with `text` as a number of seconds: digits with at most one
// point, more than 0 and at most `most` ("'x' is not a number", "must be
// more than 0, not 0", "must be at most 3600, not 5000"); nothing when it
// is one.
std::optional<std::string> secondsProblem(const std::string& text, double most);

// The check above as a CLI11 validator, which sees the text before it is
// converted.
CLI::Validator Seconds(double most);

}  // namespace tavorin::cli
