/*
 * Draws a progress line on a terminal and keeps it from mixing with the reports printed in
 * between. Two sides drive it: report, called as pictures end, and a ticker thread that redraws
 * while none do. Both hold mutex_ while they touch the stream, the counters and the drawn_ flag.
 * finish sets stopping_, after which draw only erases, and then joins the thread.
 */
#include "output/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <system_error>

namespace tavorin::cli {

namespace {

// Rounds before choosing the form, so 3599.6 seconds gives "1:00:00" and not "60:00"; 75 gives
// "1:15".
std::string duration(double seconds) {
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

// Needs done <= total, as the difference is unsigned. For 30 of 120 after 60 seconds the rate is
// 0.5/s and 90 / 0.5 gives "3:00 left". These figures take 33 columns, so a width of 80 leaves 46
// for the bar: 44 inside the brackets, 11 of them filled.
std::string progressLine(std::size_t done, std::size_t total, double seconds, std::size_t width, unsigned turn) {
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char figures[128];
    const std::string spent = duration(seconds);
    const char mark = "|/-\\"[turn % 4];
    if (done > 0 && rate > 0)
        std::snprintf(figures, sizeof figures, " %zu/%zu  %s  %.1f/s  %s left %c", done, total, spent.c_str(), rate,
                      duration(static_cast<double>(total - done) / rate).c_str(), mark);
    else
        std::snprintf(figures, sizeof figures, " %zu/%zu  %s %c", done, total, spent.c_str(), mark);
    std::string line = figures;
    // The bar takes the columns left, the last one kept free so that the
    // terminal never wraps.
    const std::size_t room = width > line.size() + 1 ? width - line.size() - 1 : 0;
    if (room >= 12) {
        const std::size_t inside = room - 2;
        const std::size_t filled = total > 0 ? inside * done / total : 0;
        line = "[" + std::string(filled, '#') + std::string(inside - filled, '.') + "]" + line;
    }
    return line.substr(0, width > 0 ? width - 1 : 0);
}

Progress::Progress(std::ostream& out, std::size_t total, bool shown) : out_(out), total_(total), shown_(shown) {
    if (!shown_) return;
    // Started and running before this returns, as the interrupt watcher is:
    // a decoder forked while a thread starts up could inherit a lock of the
    // runtime held.
    try {
        std::promise<void> running;
        std::future<void> started = running.get_future();
        ticker_ = std::thread([this, running = std::move(running)]() mutable {
            running.set_value();
            tick();
        });
        started.wait();
    } catch (const std::system_error&) {
        // No thread: the bar moves only when a picture ends.
    }
}

void Progress::finish() {
    {
        // The lock is released before the join, because the ticker must take it again to see
        // stopping_ and end. A second call, as from the destructor, finds no bar and no thread to
        // join.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        clear();
    }
    stop_.notify_one();
    if (ticker_.joinable()) ticker_.join();
}

void Progress::tick() {
    // The wait gives up the lock while it sleeps and holds it again for draw. A timeout returns
    // false and redraws; stopping_ ends the loop.
    std::unique_lock lock(mutex_);
    while (!stop_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) draw(Clock::now());
}

// Call with mutex_ held, as for draw.
void Progress::clear() {
    if (!drawn_) return;
    out_ << "\r\x1b[K" << std::flush;
    drawn_ = false;
}

void Progress::report(const std::string& text) {
    const std::lock_guard lock(mutex_);
    // An empty text leaves the bar standing, which avoids a flicker.
    if (!text.empty()) clear();
    out_ << text << std::flush;
    ++done_;
    const Clock::time_point now = Clock::now();
    // Pictures that end in quick succession redraw at most every 100 ms; a bar erased for a text
    // then returns with a later tick.
    if (now - lastDrawn_ >= std::chrono::milliseconds(100)) draw(now);
}

void Progress::draw(Clock::time_point now) {
    // Leaving here at done_ >= total_ also keeps progressLine's subtraction from wrapping.
    if (!shown_ || stopping_ || done_ >= total_) return clear();
    if (now - start_ < std::chrono::seconds(1)) return;
    lastDrawn_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    out_ << '\r' << progressLine(done_, total_, seconds, terminalColumns(), turn_++) << "\x1b[K" << std::flush;
    drawn_ = true;
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::size_t terminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace tavorin::cli
