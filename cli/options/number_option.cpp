#include "options/number_option.h"

#include <charconv>

namespace tavorin::cli {

namespace {

bool allDigits(std::string_view text) {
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
    if (error == std::errc::result_out_of_range || value > most)
        return "must be at most " + std::to_string(most) + ", not " + text;
    if (value < least) return "must be at least " + std::to_string(least) + ", not " + text;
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
    if (!(value > 0)) return "must be more than 0, not " + text;
    if (value > most) return "must be at most " + std::to_string(static_cast<long long>(most)) + ", not " + text;
    return std::nullopt;
}

CLI::Validator WholeNumber(std::uint64_t least, std::uint64_t most) {
    return CLI::Validator(
        [=](std::string& text) { return wholeNumberProblem(text, least, most).value_or(std::string()); },
        "", "whole number");
}

CLI::Validator Seconds(double most) {
    return CLI::Validator([=](std::string& text) { return secondsProblem(text, most).value_or(std::string()); },
                          "", "seconds");
}

}  // namespace tavorin::cli
