// What the converter may do with a picture it is given, whatever the file:
// refuse it (exit status 1, one line "tavorin-convert: FILE: reason" on
// standard error, no output file) or convert it (exit status 0, a program that
// reads back statement by statement, at most one warning line). Never crash,
// hang or outgrow its memory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bounded_run.h"

namespace tavorin::robust {

enum class Handled { Refused, Converted };

// Checks one run of `tavorin-convert [-q] -o output image`. On success `how`
// says which of the two it was and `reason` holds the refusal's reason or
// the warning (empty when there was none).
::testing::AssertionResult handledCleanly(const test::Finished& run, const std::string& image,
                                          const fs::path& output, Handled* how = nullptr,
                                          std::string* reason = nullptr);

}  // namespace tavorin::robust
