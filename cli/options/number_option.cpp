/*
 * Checks the form of a number by its characters, converts it with from_chars and compares it with
 * the range. Each check returns the complaint, or nullopt when there is none. The validators at
 * the end only wrap these checks for CLI11, turning nullopt into the empty string that CLI11 takes
 * as a pass.
 */
#include "options/number_option.h"

#include <charconv>

namespace tavorin::cli {

namespace {

bool allDigits(std::string_view text) {
    // Without this test an empty text would pass, as the loop finds nothing to refuse.
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::optional<std::string> wholeNumberProblem(const std::string& text, std::uint64_t least, std::uint64_t most) {
    if (!allDigits(text)) return quoted(text) + " is not a whole number";
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value at 0 when the number does not fit 64 bits, so the error is tested as
    // well: 99999999999999999999 would otherwise be called too small.
    if (error == std::errc::result_out_of_range || value > most)
        return "must be at most " + std::to_string(most) + ", not " + text;
    if (value < least) return "must be at least " + std::to_string(least) + ", not " + text;
    return std::nullopt;
}

namespace {

// "5", "-12.5", ".5": plain decimal, no exponent; the value in `value`.
bool plainDecimal(const std::string& text, bool sign, double& value) {
    // When sign is false a minus stays in the text and fails the digit test.
    const std::size_t start = sign && !text.empty() && text[0] == '-' ? 1 : 0;
    const std::string_view digits = std::string_view(text).substr(start);
    const std::size_t point = digits.find('.');
    const std::string_view whole = digits.substr(0, point);
    // "5." has an empty fraction and is taken; "." has neither part and is refused, and "1.2.3"
    // fails because its fraction "2.3" holds a point.
    const std::string_view fraction = point == std::string::npos ? std::string_view() : digits.substr(point + 1);
    if ((!whole.empty() && !allDigits(whole)) || (!fraction.empty() && !allDigits(fraction)) ||
        (whole.empty() && fraction.empty()))
        return false;
    value = 0;
    std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (start) value = -value;
    return true;
}

// to_string writes six decimals: 0.2 gives "0.200000", trimmed to "0.2", and 100 gives "100.",
// which then loses its point.
std::string number(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

std::optional<std::string> decimalProblem(const std::string& text, double least, double most) {
    double value = 0;
    if (!plainDecimal(text, true, value)) return quoted(text) + " is not a number";
    if (value < least) return "must be at least " + number(least) + ", not " + text;
    if (value > most) return "must be at most " + number(most) + ", not " + text;
    return std::nullopt;
}

std::optional<std::string> secondsProblem(const std::string& text, double most) {
    const std::size_t point = text.find('.');
    const std::string_view whole = std::string_view(text).substr(0, point);
    const std::string_view fraction =
        point == std::string::npos ? std::string_view() : std::string_view(text).substr(point + 1);
    const bool decimal = (whole.empty() || allDigits(whole)) && (fraction.empty() || allDigits(fraction)) &&
                         !(whole.empty() && fraction.empty());
    if (!decimal) return quoted(text) + " is not a number";
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    // "0" and "0.0" are well-formed numbers, so they get this far and are refused here.
    if (!(value > 0)) return "must be more than 0, not " + text;
    if (value > most) return "must be at most " + std::to_string(static_cast<long long>(most)) + ", not " + text;
    return std::nullopt;
}

CLI::Validator WholeNumber(std::uint64_t least, std::uint64_t most) {
    return CLI::Validator(
        [=](std::string& text) { return wholeNumberProblem(text, least, most).value_or(std::string()); },
        "", "whole number");
}

CLI::Validator Decimal(double least, double most) {
    return CLI::Validator(
        [=](std::string& text) { return decimalProblem(text, least, most).value_or(std::string()); }, "", "number");
}

CLI::Validator Seconds(double most) {
    return CLI::Validator([=](std::string& text) { return secondsProblem(text, most).value_or(std::string()); },
                          "", "seconds");
}

}  // namespace tavorin::cli
