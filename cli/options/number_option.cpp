#include "options/number_option.h"

#include <charconv>
#include <string_view>

namespace tavorin::cli {

namespace {

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::optional<std::string> secondsProblem(const std::string& text, double most) {
    const std::size_t point = text.find('.');
    const std::string_view whole = std::string_view(text).substr(0, point);
    const std::string_view fraction =
        point == std::string::npos ? std::string_view() : std::string_view(text).substr(point + 1);
    const bool decimal = (whole.empty() || allDigits(whole)) && (fraction.empty() || allDigits(fraction)) &&
                         !(whole.empty() && fraction.empty());
    if (!decimal) return "'" + text + "' is not a number";
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (!(value > 0)) return "must be more than 0, not " + text;
    if (value > most) return "must be at most " + std::to_string(static_cast<long long>(most)) + ", not " + text;
    return std::nullopt;
}

CLI::Validator Seconds(double most) {
    return CLI::Validator([=](std::string& text) { return secondsProblem(text, most).value_or(std::string()); },
                          "", "seconds");
}

}  // namespace tavorin::cli
