// The word a typo was meant to be: for "did you mean" hints.
#pragma once

#include <string>
#include <vector>

namespace tavorin::cli {

// The candidate nearest to `word` by edits (insertions, deletions,
// substitutions and swaps of two neighbours, case ignored), when it is near
// enough to be the word meant: at most one edit in four letters, and at
// least one. Empty when none is.
std::string nearestWord(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace tavorin::cli
