// The BMP Suite, and hostile files made here, through the real open dialog,
// one run of the program for each set: every good file is shown, previewed
// and converted; a questionable, bad or hostile file is either shown (the
// loader recovers a picture) or refused with the load error box, after which
// the earlier picture is shown again. Nothing crashes or hangs, and at the
// end the program still converts a picture exactly as tavorin-convert does.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>

#include "app_test.h"
#include "conversion_checks.h"
#include "hostile_bitmaps.h"
#include "modal_windows.h"
#include "pictures.h"
#include "view.h"

namespace e2e {
namespace {

using tavorin::DisplayMode;

// Colour tells the most cells apart, so the conversion checks see the most.
constexpr DisplayMode kMode = DisplayMode::Colour;

struct File {
    fs::path path;
    bool mustShow;                   // a correct file; the others may also be refused
    std::optional<Image> reference;  // what it holds, else as the image library reads it
};

std::vector<File> suiteFiles(const std::string& folder, bool good) {
    std::vector<File> files;
    for (const auto& entry : fs::directory_iterator(fs::path(TAVORIN_BMPSUITE) / folder))
        if (entry.path().extension() == ".bmp") files.push_back({entry.path(), good, std::nullopt});
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });
    return files;
}

std::vector<File> madeFiles(const fs::path& folder) {
    std::vector<File> files;
    fs::create_directories(folder);
    for (const HostileBitmap& b : hostileBitmaps()) {
        std::ofstream(folder / b.name, std::ios::binary) << b.bytes;
        files.push_back({folder / b.name, b.valid, b.valid ? std::optional<Image>(b.picture) : std::nullopt});
    }
    return files;
}

// The file's picture scaled to 127 x 63 with a blending filter; the
// platform's loader scales in its own way, so the two agree on the picture
// but not on every pixel.
tavorin::Picture decodedAndScaled(const File& file) {
    Magick::Image image;
    if (file.reference) {
        image.read(file.reference->width, file.reference->height, "RGB", Magick::CharPixel,
                   file.reference->pixels.data());
    } else {
        image.read(file.path.string());
        // The library takes the unused fourth byte of 32-bit files for an
        // alpha channel (all transparent in rgb32.bmp), which scaling would
        // blacken.
        image.matte(false);
    }
    image.filterType(Magick::TriangleFilter);
    Magick::Geometry size(tavorin::kPictureWidth, tavorin::kPictureHeight);
    size.aspect(true);
    image.resize(size);
    tavorin::Picture p;
    image.write(0, 0, tavorin::kPictureWidth, tavorin::kPictureHeight, "RGB", Magick::CharPixel, p.data());
    return p;
}

// Each channel averaged over the 5 x 5 pixels around each pixel: dithered
// files and the different ways of scaling even out, the picture does not.
std::vector<double> smoothed(const tavorin::Picture& p) {
    constexpr int w = tavorin::kPictureWidth, h = tavorin::kPictureHeight;
    std::vector<double> out(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int v = std::max(0, y - 2); v <= std::min(h - 1, y + 2); ++v)
                for (int u = std::max(0, x - 2); u <= std::min(w - 1, x + 2); ++u) {
                    const tavorin::Rgb c = p[static_cast<std::size_t>(v) * w + u];
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                    ++n;
                }
            for (int c = 0; c < 3; ++c) out[(static_cast<std::size_t>(y) * w + x) * 3 + c] = sum[c] / n;
        }
    return out;
}

double meanDifference(const tavorin::Picture& a, const tavorin::Picture& b) {
    const auto sa = smoothed(a), sb = smoothed(b);
    double sum = 0;
    for (std::size_t i = 0; i < sa.size(); ++i) sum += std::abs(sa[i] - sb[i]);
    return sum / static_cast<double>(sa.size());
}

// A wrong decode (rows upside down, a wrong palette, colours swapped, a black
// or empty area) is off by far more than this on the suite's picture.
constexpr double kSamePicture = 12.0;

// One shard of a set of files: one run of the program for that many files,
// so that ctest can run the shards side by side.
struct FileSet {
    std::string name;  // "good_2of3"
    std::function<std::vector<File>(const fs::path& work)> files;  // the whole set
    std::size_t shard = 0, shards = 1;
    friend void PrintTo(const FileSet& f, std::ostream* out) { *out << f.name; }

    std::vector<File> mine(std::vector<File> all) const {
        const std::size_t n = all.size();
        return {all.begin() + static_cast<std::ptrdiff_t>(n * shard / shards),
                all.begin() + static_cast<std::ptrdiff_t>(n * (shard + 1) / shards)};
    }
};

// A shard takes a minute or two under Wine.
constexpr std::size_t kFilesPerShard = 10;

void addShards(std::vector<FileSet>& out, const std::string& name, std::size_t files,
               const std::function<std::vector<File>(const fs::path&)>& make) {
    const std::size_t shards = std::max<std::size_t>(1, (files + kFilesPerShard - 1) / kFilesPerShard);
    for (std::size_t i = 0; i < shards; ++i)
        out.push_back({name + "_" + std::to_string(i + 1) + "of" + std::to_string(shards), make, i, shards});
}

std::vector<FileSet> allShards() {
    std::vector<FileSet> out;
    for (const auto& [folder, good] : {std::pair{"good", true}, {"questionable", false}, {"bad", false}})
        addShards(out, folder, suiteFiles(folder, good).size(),
                  [folder = std::string(folder), good = good](const fs::path&) { return suiteFiles(folder, good); });
    addShards(out, "hostile", hostileBitmaps().size(), madeFiles);
    return out;
}

class BitmapSuiteInTheWindow : public AppTest, public ::testing::WithParamInterface<FileSet> {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Boxes open in the middle of the screen, away from the window.
        app->moveAside();
    }
};

TEST_P(BitmapSuiteInTheWindow, EachFileIsShownOrRefusedAndTheProgramStaysUsable) {
    const FileSet& set = GetParam();
    const auto files = set.mine(set.files(app->folder() / "made"));
    ASSERT_FALSE(files.empty()) << "no files in " << set.name;

    app->press(ID_COLOUR);
    // A known picture first, so that a refused file can be seen to leave it.
    const fs::path first = app->folder() / "shapes.bmp";
    writeBmp(toImage(shapesPicture()), BmpLayout::Rgb24, first);
    app->load(first);
    auto shown = std::make_unique<tavorin::Picture>(shapesPicture());
    ASSERT_TRUE(showsView(*app, *expectedView(*shown, kMode), "first"));

    std::ostringstream summary;
    int refused = 0;
    for (const File& f : files) {
        const fs::path& file = f.path;
        const bool mustShow = f.mustShow;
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
        // A box made by then is waited for until it shows, however busy the
        // machine is.
        const bool boxMade = !app->driver().listAll("#32770", "*", text::kBoxTitle).empty();
        std::string outcome;
        if (const auto box = app->messageBox(boxMade ? kStateTimeout : 500ms)) {
            ++refused;
            outcome = "refused with the load error box";
            EXPECT_FALSE(mustShow) << "a correct file was refused";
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
            // The loader makes some broken files into a black picture.
            if (std::all_of(picture->begin(), picture->end(), [](tavorin::Rgb c) { return c == tavorin::Rgb{0, 0, 0}; }))
                what << " all black";
            if (mustShow) {
                const tavorin::Picture decoded = decodedAndScaled(f);
                const double off = meanDifference(*picture, decoded);
                what << ", mean difference from the decoded file " << std::fixed << std::setprecision(1) << off;
                if (off > kSamePicture) {
                    savePng(toImage(*picture), app->folder() / (file.stem().string() + "-shown.png"));
                    savePng(toImage(decoded), app->folder() / (file.stem().string() + "-decoded.png"));
                    ADD_FAILURE() << "the window shows another picture than the file holds (mean difference " << off
                                  << "; see " << file.stem().string() << "-shown.png and -decoded.png in "
                                  << app->folder().string() << ")";
                }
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
        summary << "  " << name << ": " << outcome << " (" << std::fixed << std::setprecision(1)
                << seconds << " s)\n";
    }
    const std::string report =
        set.name + ": " + std::to_string(files.size()) + " files, " + std::to_string(refused) +
        " refused\n" + summary.str();
    std::cout << report;
    std::ofstream(app->folder() / "outcomes.txt") << report;

    expectStillConverts(*app, TAVORIN_SAMPLE, kMode, app->folder() / "sample.txt");
}

INSTANTIATE_TEST_SUITE_P(Sets, BitmapSuiteInTheWindow, ::testing::ValuesIn(allShards()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace e2e
