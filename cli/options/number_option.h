// Numbers on the command line: plain decimal only (no sign, exponent,
// hexadecimal, octal or binary form, which CLI11 and strtod would take),
// and one wording of what is wrong with them for every option.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tavorin::cli {

// What is wrong with `text` as a whole number from least to most: "not a
// whole number", "must be at least 1, not 0", "must be at most 255, not
// 300"; nothing when it is one.
std::optional<std::string> wholeNumberProblem(const std::string& text, std::uint64_t least, std::uint64_t most);

// The same for a number of seconds: digits with at most one point, more
// than 0 and at most `most` ("not a number", "must be more than 0").
std::optional<std::string> secondsProblem(const std::string& text, double most);

// The same for a signed decimal from least to most, such as a percentage:
// digits with at most one point, a minus sign allowed.
std::optional<std::string> decimalProblem(const std::string& text, double least, double most);

// The checks above as CLI11 validators, which see the text before it is
// converted.
CLI::Validator WholeNumber(std::uint64_t least, std::uint64_t most);
CLI::Validator Seconds(double most);
CLI::Validator Decimal(double least, double most);

}  // namespace tavorin::cli
