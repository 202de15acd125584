// tavorin-gui: the real Windows program under Wine, worked through the
// end-to-end harness, for the scripts that need it outside the tests: each
// run has its own display and prefix, stopped at the end.
//
//   tavorin-gui convert IMAGE.bmp monochrome|colour OUTPUT.txt [SCREENSHOT.png]
//   tavorin-gui screenshots FOLDER     FOLDER/window-monochrome.png, -colour.png
//   tavorin-gui refresh RUNS           the time of a refresh, RUNS times
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tavorin_app.h"
#include "temp_folder.h"
#include "view.h"

using namespace e2e;

namespace {

int usage() {
    std::cerr << "usage: tavorin-gui convert IMAGE.bmp monochrome|colour OUTPUT.txt [SCREENSHOT.png]\n"
                 "       tavorin-gui screenshots FOLDER\n"
                 "       tavorin-gui refresh RUNS\n";
    return 2;
}

// The window alone, once the display has settled.
void windowPng(Tavorin& app, const fs::path& out) {
    const Image shot = settledScreenshot();
    const WindowInfo w = app.driver().info(app.main());
    Image window;
    window.width = std::min(w.window.w, shot.width - w.window.x);
    window.height = std::min(w.window.h, shot.height - w.window.y);
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) window.pixels.push_back(shot.at(w.window.x + x, w.window.y + y));
    savePng(window, out);
}

// A box the program shows after a command: its text, closed; empty if none.
std::string boxText(Tavorin& app) {
    if (app.driver().list("#32770", "*", text::kBoxTitle).empty()) return {};
    const auto box = app.messageBox();
    if (!box) return {};
    app.closeBox(*box);
    return box->text.empty() ? "(a message box with no text)" : box->text;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int convert(Tavorin& app, const fs::path& work, const std::vector<std::string>& a) {
    const std::string mode = a[1];
    // Plain names that every dialog takes, whatever IMAGE and OUTPUT are called.
    fs::copy_file(a[0], work / "picture.bmp");
    app.load(work / "picture.bmp");
    if (const std::string box = boxText(app); !box.empty()) {
        std::cerr << "tavorin-gui: the program did not load " << a[0] << ": " << box << "\n";
        return 1;
    }
    if (mode != "monochrome") app.press(ID_COLOUR);
    app.saveCode(work / "code.txt");
    const std::string box = boxText(app);
    if (!box.empty() || !fs::exists(work / "code.txt")) {
        std::cerr << "tavorin-gui: the program wrote no code file" << (box.empty() ? "" : ": " + box) << "\n";
        return 1;
    }
    if (a.size() > 3) windowPng(app, a[3]);
    fs::copy_file(work / "code.txt", a[2], fs::copy_options::overwrite_existing);
    return 0;
}

int screenshots(Tavorin& app, const fs::path& work, const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(TAVORIN_SAMPLE, work / "sample.bmp");
    app.load(work / "sample.bmp");
    windowPng(app, folder / "window-monochrome.png");
    app.press(ID_COLOUR);
    windowPng(app, folder / "window-colour.png");
    std::cout << "wrote " << (folder / "window-monochrome.png").string() << " and "
              << (folder / "window-colour.png").string() << "\n";
    return 0;
}

// From a click on the refresh button until the program takes messages again,
// which it does once the picture, the sampling and every preview cell are
// drawn; the anchor is the round trip of a message that runs no command.
int refresh(Tavorin& app, const fs::path& work, int runs) {
    fs::copy_file(TAVORIN_SAMPLE, work / "sample.bmp");
    app.load(work / "sample.bmp");
    std::vector<double> refreshes, trips;
    for (int i = 0; i < runs; ++i) {
        refreshes.push_back(std::chrono::duration<double, std::milli>(app.press(ID_REFRESH)).count());
        trips.push_back(std::stod(app.driver().must("sync " + app.main() + " 170000")) / 1000);
    }
    const double r = median(refreshes), t = median(trips);
    std::printf("%d runs, examples/sample.bmp\n", runs);
    std::printf("refresh (click on Rafraichir to preview drawn): median %.1f ms (min %.1f, max %.1f)\n", r,
                *std::min_element(refreshes.begin(), refreshes.end()),
                *std::max_element(refreshes.begin(), refreshes.end()));
    std::printf("anchor (message round trip, no command):        median %.1f ms\n", t);
    if (t > 0) std::printf("ratio: %.0f x the anchor\n", r / t);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "convert") {
        if (rest.size() < 3 || rest.size() > 4) return usage();
        if (rest[1] != "monochrome" && rest[1] != "colour" && rest[1] != "color") return usage();
        if (!fs::is_regular_file(rest[0])) {
            std::cerr << "tavorin-gui: no such file: " << rest[0] << "\n";
            return 1;
        }
    } else if (command == "screenshots") {
        if (rest.size() != 1) return usage();
    } else if (command == "refresh") {
        if (rest.size() != 1 || std::atoi(rest[0].c_str()) <= 0) return usage();
    } else {
        return usage();
    }

    const tavorin::test::TempFolder work("tavorin-gui");
    const fs::path session = work.path() / "session";
    setenv("TAVORIN_E2E_SESSION", session.c_str(), 1);
    unsetenv("CTEST_RESOURCE_GROUP_0_WINE_SESSIONS");
    int status = 1;
    try {
        Tavorin app(work.path());
        if (command == "convert") status = convert(app, work.path(), rest);
        if (command == "screenshots") status = screenshots(app, work.path(), rest[0]);
        if (command == "refresh") status = refresh(app, work.path(), std::atoi(rest[0].c_str()));
        const auto exit = app.close();
        if (status == 0 && exit != 0) {
            std::cerr << "tavorin-gui: the program did not end with exit code 0\n";
            status = 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "tavorin-gui: " << e.what() << "\n";
        status = 1;
    }
    tavorin::test::ChildSpec stop;
    stop.argv = {TAVORIN_WINE_SESSION, "stop", session.string()};
    stop.out = stop.err = tavorin::test::Stream::null();
    tavorin::test::run(stop);
    return status;
}
