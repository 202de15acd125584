// Running the real Tavorin.exe under Wine and working it from outside: the
// session's display and prefix, the driver that finds windows and clicks
// buttons, and screenshots of the real display.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "tavorin/tavorin.h"

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long the tests wait for a state they read (a window shown or gone, the
// display drawn) before they call it a fault: long, since only a fault takes
// it and a machine busy with other work may take many seconds for a refresh.
inline constexpr auto kStateTimeout = 90s;

// A window handle as the driver writes it (hexadecimal).
using Hwnd = std::string;

// A text of the driver's answers: hexadecimal Windows-1252 bytes, "-" for
// none, "?" and hexadecimal UTF-8 for a text with no Windows-1252 form.
std::string answerText(const std::string& field);

// The Wine session of this test process (tests/e2e/wine-session): the one
// that ctest gave it (a slot of the wine_sessions resource), else the one in
// TAVORIN_E2E_SESSION, else slot 0; started here on first use and stopped by
// the e2e.sessions.stop test. Its display has TAVORIN_E2E_DEPTH bits a pixel
// (16 or 24, 24 unless set); a slot's session of another depth is a second
// session of the slot.
class Session {
public:
    static const Session& get();
    const fs::path& folder() const { return folder_; }
    // This process's environment with the session's variables on top.
    std::vector<std::string> environment() const;
    const std::string& display() const { return display_; }
    // Every Wine program of the session runs on the session's one CPU.
    std::vector<std::string> wineCommand(const std::vector<std::string>& args) const;

private:
    fs::path folder_;
    std::vector<std::pair<std::string, std::string>> vars_;
    std::string display_, cpu_;
};

// A folder of its own for one test, emptied at the start.
fs::path workFolder(const std::string& name);

// "Z:\..." for a path of this machine, as a user types it in a dialog.
std::string windowsPath(const fs::path& p);

std::string readFile(const fs::path& p);
std::vector<std::string> folderListing(const fs::path& dir);  // file names, sorted

// Runs a program of this machine to its end; its exit code (output to log).
int run(const std::vector<std::string>& argv, const fs::path& log);

// What tavorin-convert writes for a picture in a mode.
std::string convertedProgram(const fs::path& picture, tavorin::DisplayMode mode, const fs::path& folder);

// A Wine program of the session, run in a folder: with pipes to talk to it,
// else its output in the log. Stopped by its own id at the latest when
// destroyed.
std::unique_ptr<tavorin::test::Child> startInSession(const std::vector<std::string>& args, const fs::path& cwd,
                                                    const fs::path& log, bool pipes);

struct DriverError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// What the driver reports of one window.
struct WindowInfo {
    std::string className;  // Windows-1252 bytes
    std::string text;       // Windows-1252 bytes
    int id = 0;
    unsigned long style = 0, exStyle = 0;
    Hwnd parent, owner;
    Rect window;        // on the screen
    int relX = 0, relY = 0;  // in the parent's client area (children)
    Rect client;        // origin on the screen and size
    bool enabled = false, visible = false;
    int check = -1;     // BM_GETCHECK of a button
};

struct ComboItems {
    int selected = -1;
    std::vector<std::string> items;  // Windows-1252 bytes
};

// tavorin-driver.exe in the session's prefix (see tests/e2e/driver).
class Driver {
public:
    explicit Driver(const fs::path& folder);  // runs there; logs to driver.log
    ~Driver();

    std::string ask(const std::string& command);  // the whole answer line
    void note(const std::string& what);            // a line in commands.log
    std::string must(const std::string& command);  // what follows "ok"; throws on "err"

    // Titles are Windows-1252 bytes; owner "*" for any, "0" for none.
    std::optional<Hwnd> find(const std::string& cls, const std::string& owner, std::chrono::milliseconds timeout,
                             const std::optional<std::string>& title = std::nullopt);
    std::vector<Hwnd> list(const std::string& cls, const std::string& owner,
                           const std::optional<std::string>& title = {});
    // Also those created and not shown yet (a dialog shows once its loop idles).
    std::vector<Hwnd> listAll(const std::string& cls, const std::string& owner,
                              const std::optional<std::string>& title = {});
    int count(const std::string& cls, const std::string& owner, const std::optional<std::string>& title = {}) {
        return static_cast<int>(list(cls, owner, title).size());
    }
    WindowInfo info(const Hwnd& h);
    std::vector<Hwnd> children(const Hwnd& h);
    Hwnd focus(const Hwnd& anyWindowOfThread);
    void click(const Hwnd& button);
    // Clicks and waits until the program takes messages again (its loop, a
    // dialog's or a message box's); returns how long that took.
    std::chrono::microseconds clickAndWait(const Hwnd& button, const Hwnd& window);
    void wait(const Hwnd& window);
    void setText(const Hwnd& h, const std::string& bytes);
    Hwnd item(const Hwnd& dialog, int id);
    Hwnd fileNameBox(const Hwnd& dialog);
    ComboItems combo(const Hwnd& h);
    void close(const Hwnd& h);
    bool gone(const Hwnd& h, std::chrono::milliseconds timeout);
    void move(const Hwnd& h, int x, int y);
    void redraw(const Hwnd& h);
    std::string icon(const Hwnd& messageBox);
    void lock(const std::string& windowsPath);
    void unlock();

private:
    std::string exchange(const std::string& command);

    std::unique_ptr<tavorin::test::Child> process_;
    std::string pending_;
    std::ofstream log_;  // every command, its answer and how long it took
    std::chrono::steady_clock::time_point start_;
};

// A 24-bit picture of the screen.
struct Image {
    int width = 0, height = 0;
    std::vector<tavorin::Rgb> pixels;
    tavorin::Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const Image&) const = default;
};

// The whole display as it is now, read back from the X server.
Image screenshot();
void savePng(const Image& image, const fs::path& path);

}  // namespace e2e
