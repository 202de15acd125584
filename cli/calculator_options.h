// The command-line options of the calculator side: --format, --name,
// --setup / --no-setup and --max-size.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "calculator_output.h"

namespace tavorin::cli {

struct CalculatorOptions {
    ProgramFormat format = ProgramFormat::Text;
    std::string name;                      // empty: made from each picture's file name
    std::optional<bool> setup;             // unset: on for cat, off for text
    std::optional<std::uint64_t> maxSize;  // unset: only the warning

    ProgramSettings settings(bool optimise) const {
        return {format, setup.value_or(format == ProgramFormat::Cat), optimise};
    }
    const char* extension() const { return format == ProgramFormat::Cat ? ".cat" : ".txt"; }
};

void addCalculatorOptions(CLI::App& app, CalculatorOptions& options);

// After parsing: refuses what these options do not allow with that many
// pictures, and --output with several unless they go into one CAT file.
// Throws CLI::ValidationError.
void checkCalculatorOptions(const CalculatorOptions& options, std::size_t pictures, bool output);

}  // namespace tavorin::cli
