/*
 * Scores each candidate by its edit distance from the typed word, both in lower case, and keeps
 * the lowest score under a limit that grows with the typed word's length.
 */
#include "options/nearest_word.h"

#include <algorithm>
#include <cctype>

namespace tavorin::cli {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Optimal string alignment distance.
std::size_t edits(const std::string& a, const std::string& b) {
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            // The three ways in are a deletion, an insertion and a substitution, which costs
            // nothing when the letters match.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

}  // namespace

std::string nearestWord(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string typed = lower(word);
    std::string best;
    // One past the allowance, since the test below is strict: 7 letters allow 1 edit, 8 allow 2.
    std::size_t bestEdits = std::max<std::size_t>(1, typed.size() / 4) + 1;
    for (const std::string& candidate : candidates) {
        const std::size_t e = edits(typed, lower(candidate));
        // On a tie the earlier candidate stays.
        if (e < bestEdits) {
            best = candidate;
            bestEdits = e;
        }
    }
    return best;
}

}  // namespace tavorin::cli
