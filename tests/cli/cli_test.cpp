// tavorin-convert end to end: real picture files written by the image
// library, the real binary, real output files.
#include <Magick++.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "optimise.h"
#include "program_reader.h"
#include "tavorin.h"
#include "temp_folder.h"

using namespace tavorin;
namespace fs = std::filesystem;

namespace {

const bool magickReady = (Magick::InitializeMagick(nullptr), true);

std::string slurp(const fs::path& p) { return test::readBytes(p); }

void put(const fs::path& p, const std::string& s) { test::writeBytes(p, s); }

// Runs tavorin-convert with args, in dir; what it writes is captured.
test::Finished convert(const fs::path& dir, const std::vector<std::string>& args) {
    test::ChildSpec spec;
    spec.argv = {TAVORIN_CONVERT};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.cwd = dir;
    return test::run(spec);
}

// The program that the core gives for a 127 x 63 picture.
std::string expectedProgram(const Picture& picture, DisplayMode mode) {
    auto samples = std::make_unique<SampleBuffer>();
    auto grid = std::make_unique<ScreenGrid>();
    samplePicture(picture, *samples);
    classifyCells(*samples, mode, *grid);
    std::ostringstream out;
    writeProgram(out, *grid);
    return out.str();
}

void writeImage(const Picture& picture, const fs::path& path, const std::string& format) {
    Magick::Image image(kPictureWidth, kPictureHeight, "RGB", Magick::CharPixel, picture.data());
    image.depth(8);
    image.type(Magick::TrueColorType);
    image.write(format + ":" + path.string());
}

// Colours chosen around every boundary of the classification, scattered.
std::unique_ptr<Picture> edgeColourPicture() {
    const Rgb palette[] = {{0, 0, 0},       {255, 255, 255}, {255, 0, 0},     {0, 255, 0},
                           {0, 0, 255},     {192, 192, 192}, {135, 135, 135}, {136, 136, 136},
                           {135, 135, 136}, {100, 50, 0},    {100, 200, 50},  {255, 255, 254},
                           {0, 128, 128},   {200, 50, 100},  {0, 136, 136},   {136, 0, 0}};
    auto picture = std::make_unique<Picture>();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 15);
    for (auto& px : *picture) px = palette[pick(rng)];
    return picture;
}

class Convert : public ::testing::Test {
protected:
    test::TempFolder folder{"tavorin-cli"};
    const fs::path& dir = folder.path();
    fs::path at(const std::string& name) const { return dir / name; }
};

TEST_F(Convert, PictureOfScreenSizeGivesTheCoreProgramInEveryFormatAndMode) {
    const auto picture = edgeColourPicture();
    for (const std::string format : {"BMP3", "BMP", "PNG", "TIFF", "PPM"}) {
        const auto image = at("edge-" + format);
        writeImage(*picture, image, format);
        for (const auto& [mode, name] : {std::pair{DisplayMode::Monochrome, "monochrome"},
                                         std::pair{DisplayMode::Colour, "colour"}}) {
            const auto txt = at("edge-" + format + "-" + name + ".txt");
            const test::Finished r = convert(dir, {"-q", "-m", name, "-o", txt.string(), image.string()});
            ASSERT_EQ(r.status, 0) << format << " " << name << ": " << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(slurp(txt), expectedProgram(*picture, mode)) << format << " " << name;
        }
    }
}

TEST_F(Convert, DefaultOutputNameAndStatusLine) {
    fs::copy_file(TAVORIN_SAMPLE, at("house.bmp"));
    const test::Finished r = convert(dir, {"--mode", "COLOR", at("house.bmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string program = slurp(at("house.txt"));
    const auto read = test::readProgram(program);
    ASSERT_TRUE(read) << read.error;
    std::ostringstream want;
    want << at("house.bmp").string() << " -> " << at("house.txt").string() << ": colour, "
         << read.lines.size() << " statements, " << program.size() << " bytes\n";
    EXPECT_EQ(r.err, want.str());
    EXPECT_EQ(r.out, "");
}

TEST_F(Convert, StandardOutputAndQuiet) {
    const test::Finished toFile = convert(dir, {"-q", "-o", at("a.txt").string(), TAVORIN_SAMPLE});
    const test::Finished toStdout = convert(dir, {"-q", "-o", "-", TAVORIN_SAMPLE});
    ASSERT_EQ(toStdout.status, 0);
    EXPECT_EQ(toStdout.out, slurp(at("a.txt")));
    EXPECT_EQ(toStdout.err, "");
    EXPECT_EQ(toFile.err, "");
}

TEST_F(Convert, ExistingOutputNeedsForce) {
    put(at("out.txt"), "keep me");
    const test::Finished refused = convert(dir, {"-o", at("out.txt").string(), TAVORIN_SAMPLE});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tavorin-convert: " + std::string(TAVORIN_SAMPLE) + ": output " +
                               at("out.txt").string() + " already exists (use --force to replace it)\n");
    EXPECT_EQ(slurp(at("out.txt")), "keep me");

    const test::Finished forced = convert(dir, {"-q", "-f", "-o", at("out.txt").string(), TAVORIN_SAMPLE});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(slurp(at("out.txt")), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Convert, FailuresAreOneLineAndDoNotStopTheOthers) {
    put(at("notes.txt"), "hello, not a picture\n");
    fs::copy_file(TAVORIN_SAMPLE, at("good.bmp"));
    const std::string missing = at("missing.bmp").string();
    const test::Finished r = convert(dir, {"-q", missing, at("notes.txt").string(), at("good.bmp").string(),
                                dir.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavorin-convert: " + missing + ": No such file or directory\n" +
                         "tavorin-convert: " + at("notes.txt").string() +
                         ": output " + at("notes.txt").string() + " is the picture itself\n" +
                         "tavorin-convert: " + dir.string() + ": is a folder, not a picture\n");
    EXPECT_TRUE(fs::exists(at("good.txt")));
    EXPECT_FALSE(fs::exists(at("missing.txt")));
    EXPECT_EQ(slurp(at("notes.txt")), "hello, not a picture\n");
}

TEST_F(Convert, NotAPictureAndUnwritableOutput) {
    put(at("notes.dat"), "hello, not a picture\n");
    const test::Finished notPicture = convert(dir, {at("notes.dat").string()});
    EXPECT_EQ(notPicture.status, 1);
    EXPECT_EQ(notPicture.err,
              "tavorin-convert: " + at("notes.dat").string() + ": not an image the decoder knows\n");
    EXPECT_FALSE(fs::exists(at("notes.txt")));

    const std::string target = (dir / "no-such-folder" / "out.txt").string();
    const test::Finished noFolder = convert(dir, {"-o", target, TAVORIN_SAMPLE});
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_EQ(noFolder.err, "tavorin-convert: " + std::string(TAVORIN_SAMPLE) + ": cannot write " +
                                target + ": No such file or directory\n");
}

TEST_F(Convert, UsageErrorsExitTwoWithUsageOnStandardError) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--mode", "sepia", TAVORIN_SAMPLE},
        {"--resample", "bicubic", TAVORIN_SAMPLE},
        {"--no-such-option", TAVORIN_SAMPLE},
        {"-o", "x.txt", TAVORIN_SAMPLE, TAVORIN_SAMPLE},
        {"-p", "x.png", TAVORIN_SAMPLE, TAVORIN_SAMPLE},
    };
    for (const auto& args : cases) {
        const test::Finished r = convert(dir, args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Usage: tavorin-convert"), std::string::npos) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
    }
    const test::Finished help = convert(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: tavorin-convert"), std::string::npos);
    const test::Finished version = convert(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tavorin-convert 1.0\n");
}

TEST_F(Convert, PreviewPngShowsEveryCellInItsColour) {
    const auto picture = edgeColourPicture();
    writeImage(*picture, at("edge.bmp"), "BMP3");
    ASSERT_EQ(convert(dir, {"-q", "-m", "colour", "-p", at("p.png").string(), at("edge.bmp").string()}).status, 0);

    auto samples = std::make_unique<SampleBuffer>();
    auto grid = std::make_unique<ScreenGrid>();
    samplePicture(*picture, *samples);
    classifyCells(*samples, DisplayMode::Colour, *grid);

    Magick::Image png(at("p.png").string());
    ASSERT_EQ(png.columns(), 256u);
    ASSERT_EQ(png.rows(), 128u);
    std::vector<unsigned char> rgb(256 * 128 * 3);
    png.write(0, 0, 256, 128, "RGB", Magick::CharPixel, rgb.data());
    int wrong = 0;
    for (int py = 0; py < 128; ++py) {
        for (int px = 0; px < 256; ++px) {
            const Rgb want = kCellColours[(*grid)[px / 2 + 1][py / 2 + 1]];
            const unsigned char* got = &rgb[(py * 256 + px) * 3];
            wrong += got[0] != want.r || got[1] != want.g || got[2] != want.b;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A one-pixel dark line in a picture twice the screen's size: area averaging
// keeps it as a dark grey column of blue cells.
TEST_F(Convert, BoxResamplingKeepsThinDarkLines) {
    Magick::Image image(Magick::Geometry(254, 126), Magick::Color("white"));
    image.strokeColor("black");
    image.strokeAntiAlias(false);
    image.draw(Magick::DrawableLine(101, 0, 101, 125));
    image.type(Magick::TrueColorType);
    image.write("BMP3:" + at("line.bmp").string());

    const test::Finished r = convert(dir, {"-q", "-o", "-", at("line.bmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 11), "Plot 50,1\r\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 62);

    const test::Finished nearest = convert(dir, {"-q", "--resample", "nearest", "-o", "-", at("line.bmp").string()});
    EXPECT_EQ(nearest.status, 0);
}

TEST_F(Convert, TransparencyIsWhiteAndOnlyTheFirstFrameCounts) {
    // Black but fully transparent except for one opaque black square.
    Magick::Image clear(Magick::Geometry(127, 63), Magick::Color(0, 0, 0, MaxRGB));
    clear.matte(true);
    clear.fillColor(Magick::Color(0, 0, 0, 0));
    clear.draw(Magick::DrawableRectangle(10, 10, 12, 12));
    clear.write("PNG:" + at("clear.png").string());
    const test::Finished png = convert(dir, {"-q", "-o", "-", at("clear.png").string()});
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(png.out, "F-Line 10,10,12,10\r\nF-Line 10,11,12,11\r\nF-Line 10,12,12,12\r\n");

    std::vector<Magick::Image> frames;
    frames.emplace_back(Magick::Geometry(127, 63), Magick::Color("white"));
    frames.back().fillColor("black");
    frames.back().draw(Magick::DrawableRectangle(5, 5, 6, 6));
    frames.emplace_back(Magick::Geometry(127, 63), Magick::Color("black"));
    Magick::writeImages(frames.begin(), frames.end(), "GIF:" + at("anim.gif").string());
    const test::Finished gif = convert(dir, {"-q", "-o", "-", at("anim.gif").string()});
    ASSERT_EQ(gif.status, 0) << gif.err;
    EXPECT_EQ(gif.out, "F-Line 5,5,6,5\r\nF-Line 5,6,6,6\r\n");
}

}  // namespace

namespace {

TEST_F(Convert, OptimiseDrawsTheSameScreenInFewerStatements) {
    for (const char* mode : {"monochrome", "colour"}) {
        const test::Finished plain = convert(dir, {"-q", "-m", mode, "-o", "-", TAVORIN_SAMPLE});
        const test::Finished optimised = convert(dir, {"-q", "-m", mode, "--optimise", "-o", "-", TAVORIN_SAMPLE});
        ASSERT_EQ(optimised.status, 0) << optimised.err;
        auto want = std::make_unique<ScreenGrid>(), got = std::make_unique<ScreenGrid>();
        ASSERT_EQ(test::drawProgram(plain.out, *want), "");
        ASSERT_EQ(test::drawProgram(optimised.out, *got), "");
        EXPECT_EQ(test::compareScreens(*want, *got), "") << mode;
        const auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
        EXPECT_EQ(lines(optimised.out), minimumStatementCount(*want)) << mode;
        EXPECT_LT(lines(optimised.out), lines(plain.out)) << mode;
    }
}

}  // namespace

namespace {

// The program and its preview replace what was there together or not at all.
TEST_F(Convert, APreviewThatCannotBeWrittenLeavesTheProgramAsItWas) {
    put(at("out.txt"), "old program");
    const std::string preview = (dir / "no-such-folder" / "p.png").string();
    const test::Finished r = convert(dir, {"-q", "-f", "-o", at("out.txt").string(), "-p", preview, TAVORIN_SAMPLE});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavorin-convert: " + std::string(TAVORIN_SAMPLE) + ": cannot write " + preview +
                         ": No such file or directory\n");
    EXPECT_EQ(slurp(at("out.txt")), "old program");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    const test::Finished fresh = convert(dir, {"-q", "-o", at("new.txt").string(), "-p", preview, TAVORIN_SAMPLE});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_FALSE(fs::exists(at("new.txt")));
}

}  // namespace
