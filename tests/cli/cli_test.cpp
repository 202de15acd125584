// tavorin-convert end to end: real picture files written by the image
// library, the real binary, real output files.
#include <Magick++.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "optimise.h"
#include "program_reader.h"
#include "tavorin.h"

extern char** environ;

using namespace tavorin;
namespace fs = std::filesystem;

namespace {

const bool magickReady = (Magick::InitializeMagick(nullptr), true);

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Runs tavorin-convert with args; standard output and error go to files in dir.
Outcome convert(const fs::path& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{TAVORIN_CONVERT};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    const std::string outPath = (dir / ".stdout").string(), errPath = (dir / ".stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    Outcome r;
    if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ) == 0) {
        int ws = 0;
        waitpid(pid, &ws, 0);
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return r;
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
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tavorin-cli-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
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
            const Outcome r = convert(dir, {"-q", "-m", name, "-o", txt.string(), image.string()});
            ASSERT_EQ(r.status, 0) << format << " " << name << ": " << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(slurp(txt), expectedProgram(*picture, mode)) << format << " " << name;
        }
    }
}

TEST_F(Convert, DefaultOutputNameAndStatusLine) {
    fs::copy_file(TAVORIN_SAMPLE, at("house.bmp"));
    const Outcome r = convert(dir, {"--mode", "COLOR", at("house.bmp").string()});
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
    const Outcome toFile = convert(dir, {"-q", "-o", at("a.txt").string(), TAVORIN_SAMPLE});
    const Outcome toStdout = convert(dir, {"-q", "-o", "-", TAVORIN_SAMPLE});
    ASSERT_EQ(toStdout.status, 0);
    EXPECT_EQ(toStdout.out, slurp(at("a.txt")));
    EXPECT_EQ(toStdout.err, "");
    EXPECT_EQ(toFile.err, "");
}

TEST_F(Convert, ExistingOutputNeedsForce) {
    put(at("out.txt"), "keep me");
    const Outcome refused = convert(dir, {"-o", at("out.txt").string(), TAVORIN_SAMPLE});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tavorin-convert: " + std::string(TAVORIN_SAMPLE) + ": output " +
                               at("out.txt").string() + " already exists (use --force to replace it)\n");
    EXPECT_EQ(slurp(at("out.txt")), "keep me");

    const Outcome forced = convert(dir, {"-q", "-f", "-o", at("out.txt").string(), TAVORIN_SAMPLE});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(slurp(at("out.txt")), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Convert, FailuresAreOneLineAndDoNotStopTheOthers) {
    put(at("notes.txt"), "hello, not a picture\n");
    fs::copy_file(TAVORIN_SAMPLE, at("good.bmp"));
    const std::string missing = at("missing.bmp").string();
    const Outcome r = convert(dir, {"-q", missing, at("notes.txt").string(), at("good.bmp").string(),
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
    const Outcome notPicture = convert(dir, {at("notes.dat").string()});
    EXPECT_EQ(notPicture.status, 1);
    EXPECT_EQ(notPicture.err,
              "tavorin-convert: " + at("notes.dat").string() + ": not an image the decoder knows\n");
    EXPECT_FALSE(fs::exists(at("notes.txt")));

    const std::string target = (dir / "no-such-folder" / "out.txt").string();
    const Outcome noFolder = convert(dir, {"-o", target, TAVORIN_SAMPLE});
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
        const Outcome r = convert(dir, args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Usage: tavorin-convert"), std::string::npos) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
    }
    const Outcome help = convert(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: tavorin-convert"), std::string::npos);
    const Outcome version = convert(dir, {"--version"});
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

    const Outcome r = convert(dir, {"-q", "-o", "-", at("line.bmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 11), "Plot 50,1\r\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 62);

    const Outcome nearest = convert(dir, {"-q", "--resample", "nearest", "-o", "-", at("line.bmp").string()});
    EXPECT_EQ(nearest.status, 0);
}

TEST_F(Convert, TransparencyIsWhiteAndOnlyTheFirstFrameCounts) {
    // Black but fully transparent except for one opaque black square.
    Magick::Image clear(Magick::Geometry(127, 63), Magick::Color(0, 0, 0, MaxRGB));
    clear.matte(true);
    clear.fillColor(Magick::Color(0, 0, 0, 0));
    clear.draw(Magick::DrawableRectangle(10, 10, 12, 12));
    clear.write("PNG:" + at("clear.png").string());
    const Outcome png = convert(dir, {"-q", "-o", "-", at("clear.png").string()});
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(png.out, "F-Line 10,10,12,10\r\nF-Line 10,11,12,11\r\nF-Line 10,12,12,12\r\n");

    std::vector<Magick::Image> frames;
    frames.emplace_back(Magick::Geometry(127, 63), Magick::Color("white"));
    frames.back().fillColor("black");
    frames.back().draw(Magick::DrawableRectangle(5, 5, 6, 6));
    frames.emplace_back(Magick::Geometry(127, 63), Magick::Color("black"));
    Magick::writeImages(frames.begin(), frames.end(), "GIF:" + at("anim.gif").string());
    const Outcome gif = convert(dir, {"-q", "-o", "-", at("anim.gif").string()});
    ASSERT_EQ(gif.status, 0) << gif.err;
    EXPECT_EQ(gif.out, "F-Line 5,5,6,5\r\nF-Line 5,6,6,6\r\n");
}

}  // namespace

namespace {

TEST_F(Convert, OptimiseDrawsTheSameScreenInFewerStatements) {
    for (const char* mode : {"monochrome", "colour"}) {
        const Outcome plain = convert(dir, {"-q", "-m", mode, "-o", "-", TAVORIN_SAMPLE});
        const Outcome optimised = convert(dir, {"-q", "-m", mode, "--optimise", "-o", "-", TAVORIN_SAMPLE});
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
    const Outcome r = convert(dir, {"-q", "-f", "-o", at("out.txt").string(), "-p", preview, TAVORIN_SAMPLE});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavorin-convert: " + std::string(TAVORIN_SAMPLE) + ": cannot write " + preview +
                         ": No such file or directory\n");
    EXPECT_EQ(slurp(at("out.txt")), "old program");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    const Outcome fresh = convert(dir, {"-q", "-o", at("new.txt").string(), "-p", preview, TAVORIN_SAMPLE});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_FALSE(fs::exists(at("new.txt")));
}

}  // namespace

namespace {

// ---- Picture options -------------------------------------------------------

void writeFilled(const fs::path& path, int width, int height, const std::function<bool(int x, int y)>& dark) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dark(x, y)) std::fill_n(&rgb[(static_cast<std::size_t>(y) * width + x) * 3], 3, 0);
    Magick::Image image(width, height, "RGB", Magick::CharPixel, rgb.data());
    image.type(Magick::TrueColorType);
    image.write("BMP3:" + path.string());
}

TEST_F(Convert, PictureOptionsThatCannotActAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--threshold", "256"},
        {"--threshold", "-1"},
        {"--threshold", "dark"},
        {"--threshold", "12.5"},
        {"--fit", "squash"},
        {"--placement", "centre"},
        {"-m", "colour", "--colours", "closest"},
        {"--dither", "ordered"},
        {"-m", "colour", "--invert"},
        {"--colours", "nearest"},
        {"-m", "colour", "--colours", "rules", "--dither", "atkinson"},
        {"--threshold", "100", "--dither", "atkinson"},
        {"-m", "colour", "--colours", "nearest", "--threshold", "100"},
    };
    for (auto args : cases) {
        const std::string what = ::testing::PrintToString(args);
        args.insert(args.end(), {"-o", at("x.txt").string(), "-p", at("x.png").string(), TAVORIN_SAMPLE});
        const Outcome r = convert(dir, args);
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.err.rfind("tavorin-convert: ", 0), 0u) << what << r.err;
        EXPECT_NE(r.err.find("Usage: tavorin-convert"), std::string::npos) << what;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0) << what;
    }
}

TEST_F(Convert, ExplicitDefaultsGiveTheDefaultProgram) {
    for (const std::string mode : {"monochrome", "colour"}) {
        std::vector<std::string> args{"-q", "-m", mode, "--fit", "stretch", "--placement", "window",
                                      "--threshold", "135", "--dither", "none", "-o", "-", TAVORIN_SAMPLE};
        if (mode == "colour") args.insert(args.begin(), {"--colours", "rules"});
        const Outcome plain = convert(dir, {"-q", "-m", mode, "-o", "-", TAVORIN_SAMPLE});
        const Outcome explicitly = convert(dir, args);
        ASSERT_EQ(explicitly.status, 0) << explicitly.err;
        EXPECT_EQ(explicitly.out, plain.out) << mode;
    }
}

// A black 254 x 63 picture: half the frame's height under contain, whole
// rows 16 to 47 with every pixel on the screen.
TEST_F(Convert, ContainLeavesBlankBandsAboveAndBelow) {
    writeFilled(at("wide.bmp"), 254, 63, [](int, int) { return true; });
    std::string want;
    for (int y = 16; y <= 47; ++y) want += "F-Line 1," + std::to_string(y) + ",127," + std::to_string(y) + "\r\n";
    for (const std::string resample : {"box", "nearest"}) {
        const Outcome r = convert(dir, {"-q", "--resample", resample, "--fit", "contain", "--placement", "screen",
                                        "-o", "-", at("wide.bmp").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, want) << resample;
    }
}

// Dark columns 0..63 and 190..253 of 254: cover keeps columns 63..189, so
// only its first column is dark, drawn at column 1 by the screen placement
// and unread by the window's.
TEST_F(Convert, CoverCropsTheOverflowEqually) {
    writeFilled(at("bars.bmp"), 254, 63, [](int x, int) { return x <= 63 || x >= 190; });
    const Outcome screen = convert(dir, {"-q", "--fit", "cover", "--placement", "screen", "-o", "-", at("bars.bmp").string()});
    ASSERT_EQ(screen.status, 0) << screen.err;
    std::string want;
    for (int y = 1; y <= 63; ++y) want += "Plot 1," + std::to_string(y) + "\r\n";
    EXPECT_EQ(screen.out, want);
    const Outcome window = convert(dir, {"-q", "--fit", "cover", "-o", "-", at("bars.bmp").string()});
    EXPECT_EQ(window.out, "");
    const Outcome stretched = convert(dir, {"-q", "-o", "-", at("bars.bmp").string()});
    EXPECT_NE(stretched.out.find("F-Line 1,1,31,1\r\n"), std::string::npos);
}

// Every option acts on the classified screen: the preview shows it and the
// optimised program draws it.
TEST_F(Convert, PictureOptionsReachThePreviewAndTheOptimisedProgram) {
    const std::vector<std::vector<std::string>> cases = {
        {"--dither", "atkinson", "--invert", "--placement", "screen", "--fit", "cover"},
        {"-m", "colour", "--dither", "floyd-steinberg", "--fit", "contain"},
        {"-m", "colour", "--colours", "nearest"},
        {"-m", "monochrome", "--threshold", "120", "--placement", "screen"},
    };
    const Outcome base = convert(dir, {"-q", "-o", "-", TAVORIN_SAMPLE});
    for (auto args : cases) {
        const std::string what = ::testing::PrintToString(args);
        args.insert(args.begin(), "-q");
        auto plainArgs = args, optimisedArgs = args;
        plainArgs.insert(plainArgs.end(), {"-f", "-o", "-", "-p", at("p.png").string(), TAVORIN_SAMPLE});
        optimisedArgs.insert(optimisedArgs.end(), {"--optimise", "-o", "-", TAVORIN_SAMPLE});
        const Outcome plain = convert(dir, plainArgs), optimised = convert(dir, optimisedArgs);
        ASSERT_EQ(plain.status, 0) << what << plain.err;
        ASSERT_EQ(optimised.status, 0) << what << optimised.err;
        EXPECT_NE(plain.out, base.out) << what;

        auto screen = std::make_unique<ScreenGrid>(), optimisedScreen = std::make_unique<ScreenGrid>();
        ASSERT_EQ(test::drawProgram(plain.out, *screen), "") << what;
        ASSERT_EQ(test::drawProgram(optimised.out, *optimisedScreen), "") << what;
        EXPECT_EQ(test::compareScreens(*screen, *optimisedScreen), "") << what;

        Magick::Image png(at("p.png").string());
        std::vector<unsigned char> rgb(256 * 128 * 3);
        png.write(0, 0, 256, 128, "RGB", Magick::CharPixel, rgb.data());
        int wrong = 0;
        for (int y = 1; y <= kSampledRows; ++y)
            for (int x = 1; x <= kSampledColumns; ++x) {
                const bool onScreen = x <= kScreenColumns && y <= kScreenRows;
                const Rgb want = kCellColours[onScreen ? (*screen)[x][y] : kBlank];
                const unsigned char* got = &rgb[((2 * y - 2) * 256 + 2 * x - 2) * 3];
                wrong += got[0] != want.r || got[1] != want.g || got[2] != want.b;
            }
        EXPECT_EQ(wrong, 0) << what;
    }
}

}  // namespace
