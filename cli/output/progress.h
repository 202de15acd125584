// The one-line progress bar of a long run on a terminal: done/total, rate
// and time left, redrawn in place and erased before any other line.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace tavorin::cli {

// The bar's text for `done` of `total` pictures after `seconds`, at most
// `width` columns.
std::string progressLine(std::size_t done, std::size_t total, double seconds, std::size_t width);

class Progress {
public:
    // Draws on `out` (standard error) only when `shown`: the caller asks for
    // a terminal and no -q. The bar appears once the run has lasted a second.
    Progress(std::ostream& out, std::size_t total, bool shown);
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Erases the bar, if it is drawn, so that a line can be printed.
    void clear();
    // One more picture done; the bar is redrawn at most ten times a second.
    void advance();

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& out_;
    std::size_t total_, done_ = 0;
    bool shown_, drawn_ = false;
    Clock::time_point start_ = Clock::now(), lastDrawn_{};
};

// Whether standard error is a terminal, and its width in columns (80 when
// the terminal does not say).
bool standardErrorIsTerminal();
std::size_t terminalColumns();

}  // namespace tavorin::cli
