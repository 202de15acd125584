#include "conversion_checks.h"

#include <thread>

#include "pictures.h"
#include "view.h"

namespace e2e {

std::unique_ptr<tavorin::Picture> settledPicture(Tavorin& app, tavorin::DisplayMode mode, const std::string& name) {
    const auto client = app.clientOrigin();
    const auto deadline = std::chrono::steady_clock::now() + kStateTimeout;
    for (;;) {
        const Image shot = settledScreenshot();
        auto shown = shownPicture(shot, client);
        const std::string diff = differences(shot, client, *expectedView(*shown, mode));
        if (diff.empty()) return shown;
        if (std::chrono::steady_clock::now() >= deadline) {
            const fs::path png = app.folder() / (name + ".png");
            savePng(shot, png);
            ADD_FAILURE() << name << ": the preview is not the core's preview of the picture shown (screenshot "
                          << png.string() << "): " << diff;
            return nullptr;
        }
        std::this_thread::sleep_for(150ms);
    }
}

void expectStillConverts(Tavorin& app, const fs::path& picture, tavorin::DisplayMode mode, const fs::path& code) {
    const tavorin::Picture pixels = readPicture(picture);
    const int button = mode == tavorin::DisplayMode::Colour ? ID_COLOUR : ID_MONOCHROME;
    if (app.driver().info(app.control(button)).check != 1) app.press(button);
    app.load(picture);
    EXPECT_TRUE(showsView(app, *expectedView(pixels, mode), "still-converts-loaded"));
    app.saveCode(code, std::filesystem::exists(code));
    ASSERT_TRUE(std::filesystem::exists(code)) << "Create code wrote no file";
    const fs::path cli = code.parent_path() / (code.stem().string() + ".tavorin-convert");
    fs::create_directories(cli);
    EXPECT_EQ(readFile(code), convertedProgram(picture, mode, cli)) << "the window and tavorin-convert disagree";
    EXPECT_TRUE(showsView(app, *expectedView(pixels, mode), "still-converts-after-export"));
}

}  // namespace e2e
