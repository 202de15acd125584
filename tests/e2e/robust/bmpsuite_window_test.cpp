// The BMP Suite through the real open dialog, one run of the program for each
// folder: every good file is shown, previewed and converted; a questionable
// or bad file is either shown (the platform's loader recovers a picture) or
// refused with the load error box, after which the earlier picture is shown
// again. Nothing crashes or hangs, and at the end the program still converts
// a picture exactly as tavorin-convert does.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "app_test.h"
#include "conversion_checks.h"
#include "modal_windows.h"
#include "pictures.h"
#include "view.h"

namespace e2e {
namespace {

using tavorin::DisplayMode;

// Colour tells the most cells apart, so the conversion checks see the most.
constexpr DisplayMode kMode = DisplayMode::Colour;

std::vector<fs::path> suiteFiles(const std::string& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(TAVORIN_BMPSUITE) / folder))
        if (entry.path().extension() == ".bmp") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The file as the image library decodes it, scaled to 127 x 63 with a
// blending filter; the platform's loader blends in its own way, so the two
// agree on the picture but not on every pixel.
tavorin::Picture decodedAndScaled(const fs::path& file) {
    Magick::Image image;
    image.read(file.string());
    image.filterType(Magick::TriangleFilter);
    Magick::Geometry size(tavorin::kPictureWidth, tavorin::kPictureHeight);
    size.aspect(true);
    image.resize(size);
    tavorin::Picture p;
    image.write(0, 0, tavorin::kPictureWidth, tavorin::kPictureHeight, "RGB", Magick::CharPixel, p.data());
    return p;
}

double meanDifference(const tavorin::Picture& a, const tavorin::Picture& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i].r - b[i].r) + std::abs(a[i].g - b[i].g) + std::abs(a[i].b - b[i].b);
    return sum / (3.0 * static_cast<double>(a.size()));
}

// A wrong decode (rows upside down, a wrong palette, colours swapped, a black
// or empty area) is off by far more than this on the suite's picture.
constexpr double kSamePicture = 16.0;

struct Folder {
    const char* name;
    bool mustShow;  // good files; the others may also be refused
    friend void PrintTo(const Folder& f, std::ostream* out) { *out << f.name; }
};

class BitmapSuiteInTheWindow : public AppTest, public ::testing::WithParamInterface<Folder> {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Boxes open in the middle of the screen, away from the window.
        app->moveAside();
    }
};

TEST_P(BitmapSuiteInTheWindow, EachFileIsShownOrRefusedAndTheProgramStaysUsable) {
    const Folder& folder = GetParam();
    const auto files = suiteFiles(folder.name);
    ASSERT_FALSE(files.empty()) << "no BMP Suite files in " << TAVORIN_BMPSUITE << "/" << folder.name;

    app->press(ID_COLOUR);
    // A known picture first, so that a refused file can be seen to leave it.
    const fs::path first = app->folder() / "shapes.bmp";
    writeBmp(toImage(shapesPicture()), BmpLayout::Rgb24, first);
    app->load(first);
    auto shown = std::make_unique<tavorin::Picture>(shapesPicture());
    ASSERT_TRUE(showsView(*app, *expectedView(*shown, kMode), "first"));

    std::ostringstream summary;
    int refused = 0;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        const auto started = std::chrono::steady_clock::now();

        const Hwnd dialog = app->openDialog(ID_LOAD_IMAGE, text::kOpenTitle);
        EXPECT_EQ(app->fileNameShown(dialog), "") << "the open dialog starts with an empty file name";
        app->confirm(dialog, windowsPath(file));
        // Back in a message loop: the main one after the refresh, or the
        // box's, which shows the box once it has nothing else to do.
        app->driver().wait(app->main());
        app->driver().wait(app->main());
        std::string outcome;
        if (const auto box = app->messageBox(500ms)) {
            ++refused;
            outcome = "refused with the load error box";
            EXPECT_FALSE(folder.mustShow) << "a good file was refused";
            EXPECT_EQ(box->text, text::kCannotLoad);
            EXPECT_EQ(box->window.owner, "0") << "the box has no owner";
            app->closeBox(*box);
            // The command ends as a cancelled dialog does: the earlier
            // picture is drawn and converted again.
            EXPECT_TRUE(showsView(*app, *expectedView(*shown, kMode), name + "-after-the-box"));
        } else {
            auto picture = settledPicture(*app, kMode, name);
            ASSERT_TRUE(picture) << "the window shows no consistent picture and preview";
            std::ostringstream what;
            what << "shown";
            if (folder.mustShow) {
                const double off = meanDifference(*picture, decodedAndScaled(file));
                what << ", mean difference from the decoded file " << std::fixed << std::setprecision(1) << off;
                EXPECT_LE(off, kSamePicture) << "the window shows another picture than the file holds";
                // And converts it: the code file holds the program of the
                // picture as shown.
                const fs::path code = app->folder() / (file.stem().string() + ".txt");
                app->saveCode(code);
                EXPECT_EQ(readFile(code), expectedProgram(*picture, kMode)) << "the code file is not the shown picture's";
                EXPECT_TRUE(showsView(*app, *expectedView(*picture, kMode), name + "-after-export"));
                what << ", converted";
            }
            outcome = what.str();
            shown = std::move(picture);
        }
        const auto open = modalWindows(*app);
        EXPECT_TRUE(open.empty()) << "still open: " << describe(open);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        summary << "  " << folder.name << "/" << name << ": " << outcome << " (" << std::fixed << std::setprecision(1)
                << seconds << " s)\n";
    }
    std::cout << "BMP Suite " << folder.name << ", " << files.size() << " files, " << refused << " refused:\n"
              << summary.str();
    if (folder.mustShow) {
        EXPECT_EQ(refused, 0);
    }

    expectStillConverts(*app, TAVORIN_SAMPLE, kMode, app->folder() / "sample.txt");
}

INSTANTIATE_TEST_SUITE_P(Folders, BitmapSuiteInTheWindow,
                         ::testing::Values(Folder{"good", true}, Folder{"questionable", false},
                                           Folder{"bad", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
