// The option table as users read it: --help in groups within 80 columns,
// and the words the shell completions offer.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace tavorin::cli {

// The help text: usage, the app's description, then each group of options
// in the order they were added, every line at most 79 columns.
std::string helpText(const CLI::App& app);

// What a shell completion knows of one option.
struct OptionWords {
    std::vector<std::string> names;    // "-m", "--mode"
    std::string value;                 // its metavariable; empty: a flag
    std::vector<std::string> choices;  // the words it takes, when it is a choice
    bool file = false;                 // it names a file
    std::string help;                  // its description's first clause
};

std::vector<OptionWords> optionWordsOf(const CLI::App& app);

// The same for the converter's own table (options.cpp).
std::vector<OptionWords> optionWords();

}  // namespace tavorin::cli
