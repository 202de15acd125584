// The one-line progress bar of a long run on a terminal: done/total, the
// time so far, rate and time left, redrawn in place and erased before any
// other line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace tavorin::cli {

// The bar's text for `done` of `total` pictures after `seconds`, at most
// `width` columns; `turn` turns the mark at its end, which shows that work
// goes on while no picture ends.
std::string progressLine(std::size_t done, std::size_t total, double seconds, std::size_t width,
                         unsigned turn = 0);

class Progress {
public:
    // Draws on `out` (standard error) only when `shown`: the caller asks for
    // a terminal and no -q. The bar appears once the run has lasted a second
    // and is then redrawn four times a second, so that it moves during a
    // long picture too. Construct it before the decoders are forked: its
    // thread is running when this returns.
    Progress(std::ostream& out, std::size_t total, bool shown);
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A picture's report: its text (which may be empty) printed with the bar
    // erased first, and one more picture done.
    void report(const std::string& text);
    // The run is over: the bar stops and is erased, for the last lines.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    void clear();
    void draw(Clock::time_point now);
    void tick();

    std::ostream& out_;
    std::size_t total_, done_ = 0;
    bool shown_, drawn_ = false, stopping_ = false;
    unsigned turn_ = 0;
    Clock::time_point start_ = Clock::now(), lastDrawn_{};
    std::mutex mutex_;
    std::condition_variable stop_;
    std::thread ticker_;
};

// Whether standard error is a terminal, and its width in columns (80 when
// the terminal does not say).
bool standardErrorIsTerminal();
std::size_t terminalColumns();

}  // namespace tavorin::cli
