#include "calculator_options.h"

namespace tavorin::cli {

void addCalculatorOptions(CLI::App& app, CalculatorOptions& options) {
    app.add_option_function<std::string>(
           "--format",
           [&options](const std::string& format) {
               options.format = CLI::detail::to_lower(format) == "cat" ? ProgramFormat::Cat : ProgramFormat::Text;
           },
           "text (one statement a line) or cat (a transfer file for the link software); default text")
        ->check(CLI::IsMember({"text", "cat"}, CLI::ignore_case));
    app.add_option("--name", options.name,
                   "the program's name in the CAT file, 1-8 of A-Z and 0-9; default: made from the "
                   "picture's file name (several pictures: NAME, NAME2, ...)")
        ->check(CLI::Validator(
            [](const std::string& name) {
                return isProgramName(name) ? std::string()
                                           : "a program name is 1 to 8 characters, each A-Z or 0-9";
            },
            ""))
        ->type_name("NAME");
    auto* setup = app.add_flag_callback("--setup", [&options] { options.setup = true; },
                                        "start with the set-up that makes one graph unit one pixel "
                                        "(default for cat)");
    auto* noSetup = app.add_flag_callback("--no-setup", [&options] { options.setup = false; },
                                          "no set-up (default for text)");
    setup->excludes(noSetup);
    app.add_option_function<std::uint64_t>(
           "--max-size", [&options](const std::uint64_t& bytes) { options.maxSize = bytes; },
           "fail, writing nothing, when the program takes more than BYTES on the calculator")
        ->type_name("BYTES")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 32));
}

void checkCalculatorOptions(const CalculatorOptions& options, std::size_t pictures, bool output) {
    const bool cat = options.format == ProgramFormat::Cat;
    if (!options.name.empty() && !cat) throw CLI::ValidationError("--name names a program in a CAT file: it needs --format cat");
    if (pictures > 1 && output && !cat)
        throw CLI::ValidationError("--output takes one IMAGE only, unless --format cat puts them all in one file");
    if (pictures > 1 && !output && !options.name.empty())
        throw CLI::ValidationError("--name with several IMAGEs needs --output FILE.cat, which holds them all");
}

}  // namespace tavorin::cli
