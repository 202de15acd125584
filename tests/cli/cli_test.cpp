// tavorin-convert end to end: real picture files written by the image
// library, the real binary, real output files.
#include <Magick++.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "output/calculator_output.h"
#include "cat_reader.h"
#include "child_process.h"
#include "optimise.h"
#include "statement_bound.h"
#include "picture_reader.h"
#include "program_reader.h"
#include "run_converter.h"
#include "picture.h"
#include "tavorin/tavorin.h"
#include "temp_folder.h"

using namespace tavorin;
namespace fs = std::filesystem;

namespace {

// The comma expression gives the void call a value, so the library is initialised as part of this
// constant's own initialisation. That happens before main starts the tests, and so before the
// helpers and tests below build their first Magick::Image.
const bool magickReady = (Magick::InitializeMagick(nullptr), true);

using test::readBytes;
using test::writeBytes;

// Runs tavorin-convert with args, in dir; what it writes is captured.
test::Finished convert(const fs::path& dir, const std::vector<std::string>& args) {
    // The child gets dir as its working directory, so a bare name in args, such as "-x.bmp" or
    // "p0.bmp" in the tests below, means a file in the test's own folder.
    test::ConverterRun run;
    run.converter = TAVORIN_CONVERT;
    run.cwd = dir;
    return test::runConverter(args, run);
}

// The program that the core gives for a 127 x 63 picture.
std::string expectedProgram(const Picture& picture, DisplayMode mode) {
    // Samples, classifies and prints with nothing set but the mode, so this is the result to
    // expect from a run with default options. The text comes from the same core calls as the tests
    // link against; comparing with it checks how the command line gets a picture to the core and
    // the result out again, not the classification itself.
    auto samples = std::make_unique<SampleBuffer>();
    auto grid = std::make_unique<ScreenGrid>();
    samplePicture(picture, *samples);
    classifyCells(*samples, {.mode = mode}, *grid);
    return programText(*grid);
}

void writeImage(const Picture& picture, const fs::path& path, const std::string& format) {
    // The pixels are handed over as one run of bytes in red, green, blue order, so Rgb has to stay
    // three packed bytes for this to work. Eight bits and the true colour type keep the writer
    // from storing a reduced form, and the "FORMAT:" prefix fixes the file type whatever the
    // path's extension says.
    Magick::Image image(kPictureWidth, kPictureHeight, "RGB", Magick::CharPixel, picture.data());
    image.depth(8);
    image.type(Magick::TrueColorType);
    image.write(format + ":" + path.string());
}

// Colours chosen around every boundary of the classification, scattered.
std::unique_ptr<Picture> edgeColourPicture() {
    // Greys 135 and 136 lie on either side of the default threshold of 135, and 135,135,136
    // differs from the lower one in a single channel. The other entries are pure, mixed and
    // near-white colours. The index range in pick below has to follow the number of entries, now
    // 16.
    const Rgb palette[] = {{0, 0, 0},       {255, 255, 255}, {255, 0, 0},     {0, 255, 0},
                           {0, 0, 255},     {192, 192, 192}, {135, 135, 135}, {136, 136, 136},
                           {135, 135, 136}, {100, 50, 0},    {100, 200, 50},  {255, 255, 254},
                           {0, 128, 128},   {200, 50, 100},  {0, 136, 136},   {136, 0, 0}};
    auto picture = std::make_unique<Picture>();
    // The seed is fixed, so a failing run can be repeated with the same picture. The order of
    // colours does not matter to the tests, because the expected program is worked out from the
    // picture made here.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 15);
    for (auto& px : *picture) px = palette[pick(rng)];
    return picture;
}

class Convert : public ::testing::Test {
protected:
    // The folder has to be declared before dir, because members are initialised in order of
    // declaration and dir refers into it. GoogleTest builds a new fixture for each test, so a test
    // starts with a folder of its own and can count the files in it.
    test::TempFolder folder{"tavorin-cli"};
    const fs::path& dir = folder.path();
    fs::path at(const std::string& name) const { return dir / name; }
};

TEST_F(Convert, PictureOfScreenSizeGivesTheCoreProgramInEveryFormatAndMode) {
    const auto picture = edgeColourPicture();
    // These formats keep the pixels exactly, which the comparison needs: a lossy one could move a
    // grey of 135 to 136 and change the program. The file names end in "-PNG" and the like, with
    // no extension, so the name gives the converter no ordinary hint of the format.
    for (const std::string format : {"BMP3", "BMP", "PNG", "TIFF", "PPM"}) {
        const auto image = at("edge-" + format);
        writeImage(*picture, image, format);
        for (const auto& [mode, name] : {std::pair{DisplayMode::Monochrome, "monochrome"},
                                         std::pair{DisplayMode::Colour, "colour"}}) {
            const auto txt = at("edge-" + format + "-" + name + ".txt");
            const test::Finished r = convert(dir, {"-q", "-m", name, "-o", txt.string(), image.string()});
            ASSERT_EQ(r.status, 0) << format << " " << name << ": " << r.err;
            EXPECT_EQ(r.err, "");
            // The same picture has to give the same bytes whichever format carried it, so a
            // difference in one format alone points at how that format is decoded, and a
            // difference in all of them at the options or the output.
            EXPECT_EQ(readBytes(txt), expectedProgram(*picture, mode)) << format << " " << name;
        }
    }
}

TEST_F(Convert, DefaultOutputNameAndStatusLine) {
    fs::copy_file(TAVORIN_SAMPLE, at("house.bmp"));
    // No output is named, so the program goes beside the picture with the extension changed,
    // house.bmp to house.txt. The mode is given in capitals and in the American spelling, and the
    // status line still has to say "colour".
    const test::Finished r = convert(dir, {"--mode", "COLOR", at("house.bmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string program = readBytes(at("house.txt"));
    const auto read = test::readProgram(program);
    ASSERT_TRUE(read) << read.error;
    std::string error;
    const auto calculatorLines = test::readTextProgram(program, error);
    ASSERT_EQ(error, "");
    std::ostringstream want;
    // The figures are worked out again from the written file by the tests' own readers: the
    // statements from one parse, the stored size from another, and the byte count from the file's
    // length. None is copied from the line under test.
    want << at("house.bmp").string() << " -> " << at("house.txt").string() << ": colour, "
         << read.lines.size() << " statements, " << program.size() << " bytes, "
         << test::storedSize(calculatorLines) << " bytes on the calculator\n";
    EXPECT_EQ(r.err, want.str());
    EXPECT_EQ(r.out, "");
}

TEST_F(Convert, StandardOutputAndQuiet) {
    const test::Finished toFile = convert(dir, {"-q", "-o", at("a.txt").string(), TAVORIN_SAMPLE});
    // With "-" as output the program goes to standard output and has to be byte for byte what the
    // file received, line ends included. Under -q both runs must leave standard error empty.
    const test::Finished toStdout = convert(dir, {"-q", "-o", "-", TAVORIN_SAMPLE});
    ASSERT_EQ(toStdout.status, 0);
    EXPECT_EQ(toStdout.out, readBytes(at("a.txt")));
    EXPECT_EQ(toStdout.err, "");
    EXPECT_EQ(toFile.err, "");
}

// Runs tavorin-convert with args in dir through the shell, which gives it
// `command` before it (a pipe into its standard input) or wraps it.
test::Finished convertThrough(const fs::path& dir, const std::string& shell, const std::vector<std::string>& args) {
    test::ChildSpec spec;
    // The argument after the script text becomes $0, so the converter's path is $1 and the first
    // of args is $2. A script can therefore run "$@" as the whole command, or pick single
    // arguments by number as the terminal tests do.
    spec.argv = {"sh", "-c", shell, "sh", TAVORIN_CONVERT};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.cwd = dir;
    return test::run(spec);
}

// "-" reads the picture from standard input and writes to standard output;
// the output's name chooses the format unless --format does.
TEST_F(Convert, StandardInputAndTheOutputsNameChooseWhereAndWhat) {
    const std::string s = TAVORIN_SAMPLE;
    // These two outputs are the yardsticks for the rest of the test: the sample as text and as a
    // CAT file, both converted from a named file.
    const std::string text = convert(dir, {"-q", "-o", "-", s}).out, cat = convert(dir, {"-q", "--format", "cat", "-o", "-", s}).out;
    ASSERT_EQ(cat.rfind("%Header Record\r\n", 0), 0u);
    // With exec the converter takes the shell's place, so the status seen is its own. The sample's
    // path is put between single quotes, which works as long as the path contains none.
    const std::string fromStdin = "exec \"$@\" < '" + s + "'";
    const test::Finished piped = convertThrough(dir, fromStdin, {"-"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, text);
    EXPECT_EQ(piped.err.rfind("(standard input) -> (standard output): monochrome, ", 0), 0u) << piped.err;
    // A CAT file's default name is then PICTURE.
    const test::Finished named = convertThrough(dir, fromStdin, {"-q", "--format", "cat", "-"});
    EXPECT_EQ(test::readCatFile(named.out).records.at(0).name, "PICTURE");

    // The output path has to stay second in each list, since the loop reads the result back from
    // args[1]. The cases cover an extension in capitals and an explicit --format text that wins
    // over a .cat name. The first and last share photo.cat, which is why the loop adds -f.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-o", at("photo.cat").string(), s}, cat},
        {{"-o", at("PHOTO.CAT").string(), s}, cat},
        {{"-o", at("photo.txt").string(), s}, text},
        {{"-o", at("photo.cat").string(), "--format", "text", s}, text},
    };
    for (const auto& [args, want] : cases) {
        std::vector<std::string> all = {"-q", "-f"};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_EQ(convert(dir, all).status, 0) << ::testing::PrintToString(args);
        std::string wrote = readBytes(args[1]);
        // The CAT record's name comes from the output's picture, the sample.
        EXPECT_EQ(wrote, want) << ::testing::PrintToString(args);
    }
    // Several pictures into one .cat output make an album without --format.
    const test::Finished album = convert(dir, {"-q", "-o", at("album.cat").string(), s, s});
    // Giving the same picture twice is allowed and makes two records, so the album has one entry
    // per argument and not one per distinct file.
    ASSERT_EQ(album.status, 0) << album.err;
    EXPECT_EQ(test::readCatFile(readBytes(at("album.cat"))).records.size(), 2u);
}

// A picture that draws nothing converts, with one warning line that says so
// and what may help under the options given; a picture record says it of
// the picture, and one that shows anything gets no warning.
TEST_F(Convert, AnEmptyProgramWarnsWithWhatMayHelp) {
    // White lies above the default threshold and has no colour to show, so the classified screen
    // is blank in both modes and the program has no statement at all.
    auto white = std::make_unique<Picture>();
    white->fill(Rgb{255, 255, 255});
    writeImage(*white, at("white.bmp"), "BMP3");
    const std::string w = at("white.bmp").string(), out = at("white.txt").string();
    const std::string program = "the program draws nothing", picture = "the picture shows nothing";
    // Each hint offers only what can act with the options given. Dithering takes --threshold out
    // of it, and colour mode needs --mode monochrome before --invert, because those pairs are
    // usage errors of their own. With colour and atkinson together, only "--mode monochrome
    // --invert" is left.
    const std::tuple<std::vector<std::string>, std::string, std::string> cases[] = {
        {{}, program, "--invert or --threshold)"},
        {{"-m", "colour"}, program, "--threshold, or --mode monochrome --invert)"},
        {{"--dither", "atkinson"}, program, "--invert)"},
        {{"--format", "picture"}, picture, "--invert or --threshold)"},
        {{"--format", "picture", "-m", "colour", "--dither", "atkinson"}, picture, "--mode monochrome --invert)"},
    };
    for (const auto& [options, what, hint] : cases) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-f", w});
        // Standard error holds two lines, the warning first and then the usual summary. The status
        // stays 0, since a blank result is still a converted picture. The -f lets the later cases
        // replace the white.txt or white.cat of the earlier ones.
        const test::Finished r = convert(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errLines().size(), 2u) << r.err;
        const std::string line = "tavorin-convert: " + w + ": warning: " + what + ": every cell is blank (try " + hint;
        EXPECT_EQ(r.err.rfind(line + "\n", 0), 0u) << r.err;
        // A blank program is written as an empty file, while a blank picture record is still a
        // complete record that the reader accepts. The default name follows the format, white.txt
        // for text and white.cat for the picture record.
        if (what == program) {
            EXPECT_EQ(readBytes(out), "");
        } else {
            const test::PictureFile file = test::readPictureFile(readBytes(at("white.cat")));
            ASSERT_TRUE(file) << file.error;
            EXPECT_EQ(file.records.size(), 1u);
        }
    }
    // The quiet option holds back the warning as well as the summary. The run after it draws
    // something, and its single line has to be the summary alone.
    EXPECT_EQ(convert(dir, {"-q", "-f", w}).err, "");
    const test::Finished drawn =
        convert(dir, {"-f", "--format", "picture", "-o", at("sample.cat").string(), TAVORIN_SAMPLE});
    EXPECT_EQ(drawn.errLines().size(), 1u) << drawn.err;
}

// A run of several pictures ends with a tally on standard error that names
// the refused pictures again, when there are few.
TEST_F(Convert, ARunOfSeveralPicturesEndsWithATally) {
    writeBytes(at("bad.png"), "not a picture");
    // One good and one refused picture give status 1, and the tally comes last and repeats the
    // refused name. That name is also in the error line printed earlier.
    std::vector<std::string> args = {"-f", TAVORIN_SAMPLE, at("bad.png").string()};
    test::Finished r = convert(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errLines().back(), "2 pictures: 1 converted, 1 refused: " + at("bad.png").string());
    // Ten missing files bring the run to 12 pictures with 11 refused. That is too many to list, so
    // the tally points back to the error lines instead of naming them.
    for (int i = 0; i < 10; ++i) args.push_back(at("missing" + std::to_string(i) + ".bmp").string());
    r = convert(dir, args);
    EXPECT_EQ(r.errLines().back(), "12 pictures: 1 converted, 11 refused (see above)");
    // Under -q the summary and the tally go but the errors stay: bad.png and ten missing files
    // make 11 lines.
    args.insert(args.begin(), "-q");
    EXPECT_EQ(convert(dir, args).errLines().size(), 11u);
    // One picture needs none.
    EXPECT_EQ(convert(dir, {"-f", TAVORIN_SAMPLE}).errLines().size(), 1u);
}

// On a terminal a long run shows a progress bar, redrawn in place and erased
// before every other line; elsewhere, and under -q, never.
TEST_F(Convert, TheProgressBarIsDrawnOnlyOnATerminal) {
    // With one job and standard input first, the files behind it wait for the slow picture. The
    // run then has five pictures in all, one from standard input and four files, which is the "/5
    // " looked for in the bar below.
    std::vector<std::string> args = {"-f", "-j", "1", "-"};
    for (int i = 0; i < 4; ++i) {
        fs::copy_file(TAVORIN_SAMPLE, at("p" + std::to_string(i) + ".bmp"));
        args.push_back("p" + std::to_string(i) + ".bmp");
    }
    // The picture on standard input arrives after a second and a half, so
    // the run lasts longer than the bar waits.
    const std::string slowInput = "(sleep 1.5; cat '" + std::string(TAVORIN_SAMPLE) + "') | ";
    // The programs go to /dev/null here, and standard error is captured without a terminal. A
    // carriage return or an escape character in it would mean that a bar had been drawn. The
    // captured lines are kept to compare with the terminal run.
    const test::Finished plain = convertThrough(dir, slowInput + "\"$@\" > /dev/null", args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err.find_first_of("\r\x1b"), std::string::npos) << plain.err;

    // script(1) gives the converter a terminal for its standard error.
    const auto onTerminal = [&](const std::vector<std::string>& options) {
        // script takes its command as one string, so the converter and its options are joined
        // here, each in single quotes. None of the options used may contain a single quote itself.
        std::string command = slowInput + "'" TAVORIN_CONVERT "'";
        for (const std::string& a : options) command += " '" + a + "'";
        // The order of the redirections matters: standard error is first pointed at the terminal,
        // and only then is standard output thrown away. The other way round both would be lost.
        // script's -e passes on the command's exit status, so the status checked below is the
        // converter's.
        return convertThrough(dir, "exec script -qfec \"$2\" /dev/null", {command + " 2>&1 > /dev/null"});
    };
    const test::Finished tty = onTerminal(args);
    ASSERT_EQ(tty.status, 0) << tty.out;
    std::string shown = tty.out;  // the terminal turns each line end into CR LF
    // Turning CR LF back into LF first leaves carriage returns only where the bar is drawn or
    // erased, so the next loop can take each one as the start of a bar.
    for (std::size_t at = 0; (at = shown.find("\r\n", at)) != std::string::npos;) shown.replace(at, 2, "\n");
    std::size_t bars = 0;
    // A bar runs from a carriage return to the code that clears the rest of the line, and an empty
    // one is an erasure. For "\rabc\x1b[K" at 0 the code is found at 4, the text is the 3
    // characters between, and 7 characters are cut out. The position is not moved on, because the
    // text after the cut slides into it.
    for (std::size_t at = 0; (at = shown.find('\r', at)) != std::string::npos;) {
        const std::size_t end = shown.find("\x1b[K", at);
        ASSERT_NE(end, std::string::npos) << shown;
        const std::string bar = shown.substr(at + 1, end - at - 1);
        if (!bar.empty()) {
            ++bars;
            EXPECT_NE(bar.find("/5 "), std::string::npos) << bar;
            // The rate and time left, once a picture is done.
            if (bar.find(" 0/5 ") == std::string::npos) {
                EXPECT_NE(bar.find(" left"), std::string::npos) << bar;
            }
            // A bar as wide as the terminal could wrap onto a second line, and a carriage return
            // goes back only to the start of the current one. Staying below 80 characters keeps
            // the redrawing in place on a terminal of the usual width.
            EXPECT_LT(bar.size(), 80u) << bar;
        }
        shown.erase(at, end + 3 - at);
    }
    // At least one bar has to have been seen, otherwise the comparison after this would also pass
    // if the bar were not drawn at all.
    EXPECT_GE(bars, 1u) << tty.out;
    // Without the bar, the lines are those printed elsewhere.
    EXPECT_EQ(shown, plain.err);
    args.insert(args.begin(), "-q");
    EXPECT_EQ(onTerminal(args).out, "");
}

// A long picture on its own shows the bar too, and it moves while no
// picture ends: the time so far and a turning mark. The picture is given
// only once the terminal has shown the bar drawn a second time.
TEST_F(Convert, TheProgressBarMovesDuringALongPicture) {
    // script records what the terminal shows in this file, and its -f option flushes after each
    // write. The waiting command reads the same file while the converter is still running, which
    // is how the test can react to the bar.
    const std::string typescript = at("typescript").string();
    // The picture is held back until a bar ending in the second mark, "/", appears in the record.
    // The wait ends after 600 turns of 0.1 seconds, about a minute, so a bar that stands still
    // leads to a failed check and not to a test that hangs.
    const std::string waitForMovingBar = "i=0; while [ $i -lt 600 ] && ! grep -q ' 0/1  0:0[0-9] /' '" + typescript +
                                         "'; do sleep 0.1; i=$((i + 1)); done";
    const std::string command = "(" + waitForMovingBar + "; cat '" TAVORIN_SAMPLE "') | '" TAVORIN_CONVERT
                                "' -f - 2>&1 > /dev/null";
    // Here $2 is the command and $3 the record file, because $1 is the converter's path that
    // convertThrough puts in front. The path inside the command is written out directly.
    const test::Finished tty = convertThrough(dir, "exec script -qfec \"$2\" \"$3\"", {command, typescript});
    ASSERT_EQ(tty.status, 0) << tty.out;
    const std::string& shown = tty.out;
    const std::size_t summary = shown.find("(standard input) -> (standard output): ");
    ASSERT_NE(summary, std::string::npos) << shown;
    std::set<char> marks;
    // Only what was shown before the summary is looked at, since the line end after the summary
    // brings a carriage return of its own. When none is left, find gives npos, which is above
    // summary and ends the loop too.
    for (std::size_t at = shown.find('\r'); at < summary; at = shown.find('\r', at + 1)) {
        const std::size_t end = shown.find("\x1b[K", at);
        ASSERT_LT(end, summary) << shown;
        const std::string bar = shown.substr(at + 1, end - at - 1);
        if (bar.empty()) continue;
        EXPECT_NE(bar.find("] 0/1  0:0"), std::string::npos) << bar;
        marks.insert(bar.back());
    }
    // Both marks must have been seen with the count still at 0/1, which shows that the bar moved
    // by itself while the one picture was pending. The check after this expects the last erasure
    // to end exactly where the summary begins: its carriage return and three-character code take
    // up the 4 characters before it.
    EXPECT_TRUE(marks.count('|') && marks.count('/')) << shown;
    // Erased before the summary, and no bar after it.
    EXPECT_EQ(shown.rfind("\r\x1b[K", summary), summary - 4) << shown;
    // No escape character may follow the start of the summary, so nothing is drawn over it or
    // after it.
    EXPECT_EQ(shown.find('\x1b', summary), std::string::npos) << shown;
}

TEST_F(Convert, ExistingOutputNeedsForce) {
    writeBytes(at("out.txt"), "keep me");
    // The output is there already and -f is missing, so the run has to stop with status 1, name
    // both the picture and the output, and leave the old contents alone.
    const test::Finished refused = convert(dir, {"-o", at("out.txt").string(), TAVORIN_SAMPLE});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tavorin-convert: " + std::string(TAVORIN_SAMPLE) + ": output " +
                               at("out.txt").string() + " already exists (use --force to replace it)\n");
    EXPECT_EQ(readBytes(at("out.txt")), "keep me");

    const test::Finished forced = convert(dir, {"-q", "-f", "-o", at("out.txt").string(), TAVORIN_SAMPLE});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(readBytes(at("out.txt")), "keep me");
    // One entry in the folder means that out.txt was replaced and that no temporary file was left
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Convert, FailuresAreOneLineAndDoNotStopTheOthers) {
    writeBytes(at("notes.txt"), "hello, not a picture\n");
    fs::copy_file(TAVORIN_SAMPLE, at("good.bmp"));
    const std::string missing = at("missing.bmp").string();
    // The four arguments are a missing file, a file whose default output name is its own name, a
    // good picture and a folder. For notes.txt the refusal is about the output and not the
    // contents, because changing its extension to .txt gives notes.txt again and writing there
    // would destroy the input.
    const test::Finished r = convert(dir, {"-q", missing, at("notes.txt").string(), at("good.bmp").string(),
                                dir.string()});
    EXPECT_EQ(r.status, 1);
    // The errors come in the order of the arguments with nothing said about good.bmp, as -q is
    // given. One refused picture is enough for status 1, although good.txt is written.
    EXPECT_EQ(r.err, "tavorin-convert: " + missing + ": No such file or directory\n" +
                         "tavorin-convert: " + at("notes.txt").string() +
                         ": output " + at("notes.txt").string() + " is the picture itself\n" +
                         "tavorin-convert: " + dir.string() + ": is a folder, not a picture\n");
    EXPECT_TRUE(fs::exists(at("good.txt")));
    EXPECT_FALSE(fs::exists(at("missing.txt")));
    EXPECT_EQ(readBytes(at("notes.txt")), "hello, not a picture\n");
}

TEST_F(Convert, NotAPictureAndUnwritableOutput) {
    writeBytes(at("notes.dat"), "hello, not a picture\n");
    // With the extension .dat the default output is notes.txt, a different file, so this time the
    // contents are what gets refused. No output may be left behind by the failed decoding.
    const test::Finished notPicture = convert(dir, {at("notes.dat").string()});
    EXPECT_EQ(notPicture.status, 1);
    EXPECT_EQ(notPicture.err,
              "tavorin-convert: " + at("notes.dat").string() + ": not an image the decoder knows\n");
    EXPECT_FALSE(fs::exists(at("notes.txt")));

    const std::string target = (dir / "no-such-folder" / "out.txt").string();
    // The picture itself is fine here. The error line starts with the picture's name and gives the
    // output and the system's reason after it, so that in a run of several one can tell which
    // conversion failed.
    const test::Finished noFolder = convert(dir, {"-o", target, TAVORIN_SAMPLE});
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_EQ(noFolder.err, "tavorin-convert: " + std::string(TAVORIN_SAMPLE) + ": cannot write " +
                                target + ": No such file or directory\n");
}

// A usage error: status 2, nothing written, and one line on standard error
// that gives the reason and the hint.
void expectUsageError(const test::Finished& r, const std::string& reason, const std::string& what) {
    // Status 2 is kept apart from 1, which the tests above expect when a picture or an output
    // fails. These checks do not stop the test, so one wrong message still lets the rest of a
    // table of cases run, and what tells the cases apart.
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err.rfind("tavorin-convert: ", 0), 0u) << what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    EXPECT_NE(r.err.find(reason), std::string::npos) << what << ": " << r.err;
    const std::string hint = " (try --help)\n";
    // The hint has to be the very end of the output. The length is compared first because substr
    // throws when its start lies beyond the end of the string, as it would for a very short
    // message.
    EXPECT_TRUE(r.err.size() > hint.size() && r.err.substr(r.err.size() - hint.size()) == hint) << what << r.err;
}

TEST_F(Convert, UsageErrorsAreOneLineWithAHint) {
    writeBytes(at("-x.bmp"), readBytes(TAVORIN_SAMPLE));
    const std::string s = TAVORIN_SAMPLE;
    // Close misspellings such as "colur" and "--versoin" bring a suggestion, while
    // "--optimize-size" is simply unknown. The 23-digit job count does not fit in 64 bits and must
    // be reported as above the maximum, not wrapped round to some smaller number. "1e5" and "0x10"
    // are refused because only plain decimal digits count.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "no IMAGE given"},
        {{"--mode", "mono", s}, "--mode: 'mono' is not one of monochrome, colour (try"},
        {{"--mode", "colur", s}, "'colur' is not one of monochrome, colour; did you mean 'colour'?"},
        {{"--resample", "bicubic", s}, "--resample: 'bicubic' is not one of box, nearest"},
        {{"--versoin"}, "unknown option '--versoin'; did you mean '--version'?"},
        {{"--optimize-size", s}, "unknown option '--optimize-size'"},
        {{"-x.bmp"}, "unknown option '-x.bmp'; to convert the file of that name, put -- before it"},
        {{"-m"}, "--mode needs a value"},
        // Numbers are plain decimal, with one wording for every option.
        {{"-j", "0", s}, "--jobs: must be at least 1, not 0"},
        {{"--jobs", "99999999999999999999999", s}, "--jobs: must be at most 4294967295"},
        {{"--threshold", "abc", s}, "--threshold: 'abc' is not a whole number"},
        {{"--threshold", "0x10", s}, "'0x10' is not a whole number"},
        {{"--max-size", "1e5", s}, "--max-size: '1e5' is not a whole number"},
        {{"--decode-limit", "1e3", s}, "--decode-limit: '1e3' is not a number"},
        {{"--decode-limit", "0", s}, "--decode-limit: must be more than 0, not 0"},
        {{"--decode-limit", "inf", s}, "'inf' is not a number"},
        {{"-o", "x.txt", s, s}, "--output takes one IMAGE only"},
        {{"-p", "x.png", s, s}, "--preview takes one IMAGE only"},
        {{"-p", "x.jpg", s}, "--preview: 'x.jpg' does not end in .png"},
        {{"-", "-"}, "- (standard input) can be given only once"},
    };
    for (const auto& [args, reason] : cases) expectUsageError(convert(dir, args), reason, ::testing::PrintToString(args));
    // The single entry is the -x.bmp written at the start, so none of the refused command lines
    // created a file, not even those that named x.txt or x.png.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // -- ends the options: a file whose name starts with a dash converts.
    const test::Finished dashed = convert(dir, {"-q", "--", "-x.bmp"});
    // The file has the sample's bytes, so after "--" it has to give the sample's program, under a
    // default name that keeps the leading dash.
    EXPECT_EQ(dashed.status, 0) << dashed.err;
    EXPECT_EQ(readBytes(at("-x.txt")), convert(dir, {"-q", "-o", "-", TAVORIN_SAMPLE}).out);

    const test::Finished help = convert(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tavorin-convert [OPTION]... IMAGE...\n", 0), 0u);
    // Within 80 columns, in groups.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    std::size_t previous = 0;
    // Each heading has to be found further on than the one before it, which fixes the order of the
    // groups as well as their presence. The line ends around the names make sure that a whole line
    // is matched and not a word within a description.
    for (const char* group : {"\nOutput:\n", "\nPicture:\n", "\nPhoto:\n", "\nCalculator:\n", "\nBatch:\n"}) {
        const std::size_t at = help.out.find(group);
        EXPECT_NE(at, std::string::npos) << group;
        EXPECT_GT(at, previous) << group;
        previous = at;
    }
    const test::Finished version = convert(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tavorin-convert " TAVORIN_VERSION "\n");
}

// --decode-limit takes plain decimal seconds, finite, above 0 and up to its
// stated maximum; what strtod would also read (nan, exponents, hex, signs,
// blanks) is refused in the one wording of the other numbers.
TEST_F(Convert, DecodeLimitsArePlainSecondsWithinTheMaximum) {
    struct Case {
        const char* value;
        std::string reason;  // empty: accepted
    };
    // The last refused value and the last accepted one lie on either side of the maximum: 3600
    // passes and 3600.5 does not. At the lower end 0 is refused and 0.25 passes, so fractions of a
    // second are allowed.
    const Case cases[] = {
        {"nan", "'nan' is not a number"},      {"inf", "'inf' is not a number"},
        {"1e16", "'1e16' is not a number"},    {"0x10", "'0x10' is not a number"},
        {"+5", "'+5' is not a number"},        {" 5", "' 5' is not a number"},
        {"0", "must be more than 0, not 0"},   {"3600.5", "must be at most 3600, not 3600.5"},
        {"0.25", ""},                          {"3600", ""},
    };
    for (const Case& c : cases) {
        const test::Finished r = convert(dir, {"-q", "--decode-limit", c.value, "-o", "-", TAVORIN_SAMPLE});
        if (c.reason.empty()) {
            EXPECT_EQ(r.status, 0) << c.value << ": " << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 2) << c.value;
        // The first line is compared whole, so the option's name, the reason and the hint have to
        // be exactly in this form, whereas expectUsageError looks for the reason anywhere in the
        // line.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "tavorin-convert: --decode-limit: " + c.reason + " (try --help)") << c.value;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Convert, PreviewPngShowsEveryCellInItsColour) {
    const auto picture = edgeColourPicture();
    writeImage(*picture, at("edge.bmp"), "BMP3");
    ASSERT_EQ(convert(dir, {"-q", "-m", "colour", "-p", at("p.png").string(), at("edge.bmp").string()}).status, 0);

    auto samples = std::make_unique<SampleBuffer>();
    auto grid = std::make_unique<ScreenGrid>();
    samplePicture(*picture, *samples);
    classifyCells(*samples, {.mode = DisplayMode::Colour}, *grid);

    Magick::Image png(at("p.png").string());
    ASSERT_EQ(png.columns(), 256u);
    ASSERT_EQ(png.rows(), 128u);
    std::vector<unsigned char> rgb(256 * 128 * 3);
    png.write(0, 0, 256, 128, "RGB", Magick::CharPixel, rgb.data());
    // Wrong pixels are counted and checked once at the end, so a wrong colour gives one failure
    // with a number and not up to 32768 messages.
    int wrong = 0;
    for (int py = 0; py < 128; ++py) {
        for (int px = 0; px < 256; ++px) {
            // The preview shows a cell as a block of 2 x 2 pixels, and the grid counts from 1.
            // Pixels 0 and 1 belong to column 1, and pixel 255 to column 255 / 2 + 1 = 128. In the
            // same way pixel row 127 belongs to row 64, so the grid has to be readable up to 128
            // and 64.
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
    // At 254 x 126 each pixel of the 127 x 63 picture is made from a block of 2 x 2. Antialiasing
    // is off so that the line fills column 101 alone, in full black.
    Magick::Image image(Magick::Geometry(254, 126), Magick::Color("white"));
    image.strokeColor("black");
    image.strokeAntiAlias(false);
    image.draw(Magick::DrawableLine(101, 0, 101, 125));
    image.type(Magick::TrueColorType);
    image.write("BMP3:" + at("line.bmp").string());

    const test::Finished r = convert(dir, {"-q", "-o", "-", at("line.bmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Column 101 is averaged with column 100, half black and half white, into picture column 50,
    // and that must still count as dark. The default placement draws picture column 50 as cell 50
    // and does not read picture row 0, so there is one Plot for each of the rows 1 to 62.
    EXPECT_EQ(r.out.substr(0, 11), "Plot 50,1\r\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 62);

    // Only success is asked of this method, since whether it meets the thin line depends on which
    // of the two columns it picks.
    const test::Finished nearest = convert(dir, {"-q", "--resample", "nearest", "-o", "-", at("line.bmp").string()});
    EXPECT_EQ(nearest.status, 0);
}

TEST_F(Convert, TransparencyIsWhiteAndOnlyTheFirstFrameCounts) {
    // Black but fully transparent except for one opaque black square.
    Magick::Image clear(Magick::Geometry(127, 63), Magick::Color(0, 0, 0, MaxRGB));
    // In the colours of this library an opacity of 0 is opaque and MaxRGB is fully transparent, so
    // the background is black that cannot be seen. If transparency were ignored, the whole screen
    // would be drawn and not just the square.
    clear.matte(true);
    clear.fillColor(Magick::Color(0, 0, 0, 0));
    clear.draw(Magick::DrawableRectangle(10, 10, 12, 12));
    clear.write("PNG:" + at("clear.png").string());
    const test::Finished png = convert(dir, {"-q", "-o", "-", at("clear.png").string()});
    ASSERT_EQ(png.status, 0) << png.err;
    // The corners 10,10 and 12,12 belong to the rectangle, so it has 3 rows of 3 pixels. Each row
    // is one line, at the cell numbers equal to the pixel numbers.
    EXPECT_EQ(png.out, "F-Line 10,10,12,10\r\nF-Line 10,11,12,11\r\nF-Line 10,12,12,12\r\n");

    std::vector<Magick::Image> frames;
    frames.emplace_back(Magick::Geometry(127, 63), Magick::Color("white"));
    frames.back().fillColor("black");
    frames.back().draw(Magick::DrawableRectangle(5, 5, 6, 6));
    // The second frame is entirely black, so using it, or laying it over the first, would fill the
    // screen and could not be mistaken for the small square expected here.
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
        // Both programs are run by the tests' own interpreter and the screens compared, because
        // the optimised text is allowed to differ as long as it draws the same cells.
        auto want = std::make_unique<ScreenGrid>(), got = std::make_unique<ScreenGrid>();
        ASSERT_EQ(test::drawProgram(plain.out, *want), "");
        ASSERT_EQ(test::drawProgram(optimised.out, *got), "");
        EXPECT_EQ(test::compareScreens(*want, *got), "") << mode;
        const auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
        // The count must equal the minimum worked out from the screen itself, so a program that is
        // merely shorter than the plain one is not enough. Counting line ends counts statements,
        // as each statement ends its own line.
        EXPECT_EQ(lines(optimised.out), test::minimumStatementCount(*want)) << mode;
        EXPECT_LT(lines(optimised.out), lines(plain.out)) << mode;
    }
}

}  // namespace

namespace {

// The program and its preview replace what was there together or not at all.
TEST_F(Convert, APreviewThatCannotBeWrittenLeavesTheProgramAsItWas) {
    writeBytes(at("out.txt"), "old program");
    const std::string preview = (dir / "no-such-folder" / "p.png").string();
    // The program's own path can be written and -f allows replacing it, and the preview's folder
    // is missing. The program must therefore not reach its place before it is known that the
    // preview can be written too.
    const test::Finished r = convert(dir, {"-q", "-f", "-o", at("out.txt").string(), "-p", preview, TAVORIN_SAMPLE});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavorin-convert: " + std::string(TAVORIN_SAMPLE) + ": cannot write " + preview +
                         ": No such file or directory\n");
    EXPECT_EQ(readBytes(at("out.txt")), "old program");
    // The old program is the only entry left, so what had been prepared for the new one was
    // cleared away after the failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    const test::Finished fresh = convert(dir, {"-q", "-o", at("new.txt").string(), "-p", preview, TAVORIN_SAMPLE});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_FALSE(fs::exists(at("new.txt")));
}

}  // namespace

namespace {

// ---- Picture options -------------------------------------------------------

void writeFilled(const fs::path& path, int width, int height, const std::function<bool(int x, int y)>& dark) {
    // The picture starts all white, and the pixels for which dark returns true have their three
    // bytes set to 0. Callers therefore get pure black and white, which leaves no doubt about the
    // threshold.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dark(x, y)) std::fill_n(&rgb[(static_cast<std::size_t>(y) * width + x) * 3], 3, 0);
    Magick::Image image(width, height, "RGB", Magick::CharPixel, rgb.data());
    image.type(Magick::TrueColorType);
    image.write("BMP3:" + path.string());
}

TEST_F(Convert, PictureOptionsThatCannotActAreUsageErrors) {
    // Some cases are values outside a range or unknown words, and the others are options that are
    // valid alone but would do nothing together, such as --invert in colour mode or a threshold
    // with dithering. Explicit choices clash even under a preset: photo accepts a threshold or a
    // dither in place of its own, but not both.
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
        {"--threshold", "auto", "--dither", "floyd-steinberg"},
        {"--light", "linear"},
        {"--light", "bright", "--dither", "atkinson"},
        {"--tone", "high"},
        {"--gamma", "0.1"},
        {"--gamma", "6"},
        {"--contrast", "101"},
        {"--brightness", "-101"},
        {"--preset", "portrait"},
        {"--preset", "photo", "--threshold", "90", "--dither", "atkinson"},
        {"--orientation", "sideways"},
    };
    for (auto args : cases) {
        const std::string what = ::testing::PrintToString(args);
        // An output and a preview are named in each case, so that a run which went ahead in spite
        // of the bad option would leave files for the count below to find. The list is a copy, and
        // what was taken before this, so a message shows just the options under test.
        args.insert(args.end(), {"-o", at("x.txt").string(), "-p", at("x.png").string(), TAVORIN_SAMPLE});
        expectUsageError(convert(dir, args), "", what);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0) << what;
    }
}

// The photo preset is its options spelled out; an option given with it
// replaces that one choice and keeps the others.
TEST_F(Convert, PhotoPresetIsItsOptionsAndOptionsGivenOverrideIt) {
    const auto picture = edgeColourPicture();
    writeImage(*picture, at("photo.png"), "PNG");
    const std::string photo = at("photo.png").string();
    // The dithering is left out of this list because the preset chooses it by mode:
    // floyd-steinberg in monochrome and atkinson in colour. The cases below add the one that fits.
    const std::vector<std::string> spelled{"--fit", "cover", "--placement", "screen", "--tone", "auto", "--optimise"};
    struct Case {
        std::vector<std::string> preset, spelledOut;
    };
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = spelled;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // An option on the right stands where the preset's own choice would. With --threshold auto the
    // dithering goes, because the two cannot be used together. The case with --tone none writes
    // its list out in full, since the shared one contains --tone auto.
    const Case cases[] = {
        {{"--preset", "photo"}, with({"--dither", "floyd-steinberg"})},
        {{"-m", "colour", "--preset", "photo"}, with({"-m", "colour", "--dither", "atkinson"})},
        {{"--preset", "photo", "--dither", "atkinson", "--light", "linear"},
         with({"--dither", "atkinson", "--light", "linear"})},
        {{"--preset", "photo", "--tone", "none", "--gamma", "1.5"},
         {"--fit", "cover", "--placement", "screen", "--gamma", "1.5", "--dither", "floyd-steinberg", "--optimise"}},
        {{"--preset", "photo", "--threshold", "auto"}, with({"--threshold", "auto"})},
        {{"--preset", "drawing"}, {}},
    };
    for (const Case& c : cases) {
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), "-q");
            args.insert(args.end(), {"-o", "-", photo});
            return convert(dir, args);
        };
        const test::Finished preset = run(c.preset), spelledOut = run(c.spelledOut);
        ASSERT_EQ(preset.status, 0) << ::testing::PrintToString(c.preset) << preset.err;
        ASSERT_EQ(spelledOut.status, 0) << ::testing::PrintToString(c.spelledOut) << spelledOut.err;
        EXPECT_EQ(preset.out, spelledOut.out) << ::testing::PrintToString(c.preset);
    }
    const test::Finished plain = convert(dir, {"-q", "-o", "-", photo});
    // If the preset were accepted and then ignored, it could not differ from a run without
    // options. This comparison rules that out, which the pairs above do not do on their own.
    const test::Finished toned = convert(dir, {"-q", "--preset", "photo", "-o", "-", photo});
    EXPECT_NE(plain.out, toned.out);
}

// Two tones on either side of the default limit's light side: the default
// sees no dark pixel at all, the automatic limit splits them.
TEST_F(Convert, AutomaticThresholdSplitsTheTwoTones) {
    auto picture = std::make_unique<Picture>();
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            // Both greys, 160 and 230, are above the default limit of 135, so the fixed threshold
            // sees only light pixels. The automatic one has to choose a limit between them, which
            // makes the left part dark.
            const auto v = static_cast<std::uint8_t>(x < 64 ? 160 : 230);
            (*picture)[y * kPictureWidth + x] = {v, v, v};
        }
    writeImage(*picture, at("dull.png"), "PNG");
    const test::Finished fixed = convert(dir, {"-q", "-o", "-", at("dull.png").string()});
    const test::Finished automatic = convert(dir, {"-q", "--threshold", "auto", "-o", "-", at("dull.png").string()});
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_EQ(fixed.out, "");
    std::string want;
    // Picture columns 0 to 63 are dark. The default placement does not read column 0 or row 0 and
    // draws column x as cell x, which leaves lines from 1 to 63 on the rows 1 to 62.
    for (int y = 1; y <= 62; ++y) want += "F-Line 1," + std::to_string(y) + ",63," + std::to_string(y) + "\r\n";
    EXPECT_EQ(automatic.out.substr(0, want.size()), want);
}

// A photo whose tag says "turn a quarter clockwise" is drawn turned; asked
// to, the converter keeps the stored layout.
TEST_F(Convert, OrientationTurnsThePictureUnlessIgnored) {
    writeFilled(at("top.bmp"), 127, 63, [](int, int y) { return y < 10; });  // a dark band along the top
    Magick::Image stored(at("top.bmp").string());
    // Both files hold the same stored pixels and differ only in the tag. Right-top means that the
    // stored first row belongs on the right-hand side, so the dark band along the top becomes a
    // band down the right.
    stored.orientation(Magick::RightTopOrientation);
    stored.write("TIFF:" + at("turned.tif").string());
    stored.orientation(Magick::TopLeftOrientation);
    stored.write("TIFF:" + at("upright.tif").string());
    auto program = [&](const std::string& file, const std::vector<std::string>& extra) {
        std::vector<std::string> args{"-q", "--fit", "stretch", "-o", "-"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(at(file).string());
        return convert(dir, args).out;
    };
    const std::string upright = program("upright.tif", {});
    EXPECT_NE(upright.find("F-Line 1,1,126,1"), std::string::npos);
    const std::string turned = program("turned.tif", {});
    EXPECT_NE(turned, upright);
    EXPECT_EQ(turned.find("F-Line 1,1,126,1"), std::string::npos);  // the band is a column now, on the right
    // The turned picture is stretched back to the screen's shape, and the band still has to reach
    // the last column that the default placement draws, 126. Only the end of the line is checked,
    // as where it starts depends on the scaling.
    EXPECT_NE(turned.find(",1,126,1\r\n"), std::string::npos) << turned.substr(0, 200);
    // With the tag ignored, the stored layout has to give exactly the program of the file tagged
    // as upright.
    EXPECT_EQ(program("turned.tif", {"--orientation", "ignore"}), upright);
}

// A photo's Monochrome program is meant for the 32 KiB models too: runs of
// two dark pixels on a slant, one line each that nothing joins, take more.
TEST_F(Convert, PhotoPresetWarnsWhenTheProgramOutgrowsTheSmallModels) {
    // Two dark pixels and one light repeat along a row, and the pattern moves by one pixel from
    // row to row, so no run lines up with the one below it. That makes at least 42 runs in each of
    // 63 rows, more than 2600 statements, which --optimise in the preset cannot join.
    writeFilled(at("runs.bmp"), 127, 63, [](int x, int y) { return (x + y) % 3 != 2; });
    const test::Finished r = convert(dir, {"--preset", "photo", "-o", at("runs.txt").string(), at("runs.bmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("32 KiB hold, about 30000 bytes"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // the warning and the summary
}

TEST_F(Convert, ExplicitDefaultsGiveTheDefaultProgram) {
    for (const std::string mode : {"monochrome", "colour"}) {
        std::vector<std::string> args{"-q", "-m", mode, "--fit", "stretch", "--placement", "window",
                                      "--threshold", "135", "--dither", "none", "-o", "-", TAVORIN_SAMPLE};
        // This option is added for colour alone, because --colours belongs to that mode and is a
        // usage error in monochrome.
        if (mode == "colour") args.insert(args.begin(), {"--colours", "rules"});
        const test::Finished plain = convert(dir, {"-q", "-m", mode, "-o", "-", TAVORIN_SAMPLE});
        const test::Finished explicitly = convert(dir, args);
        ASSERT_EQ(explicitly.status, 0) << explicitly.err;
        EXPECT_EQ(explicitly.out, plain.out) << mode;
    }
}

// A black 254 x 63 picture: half the frame's height under contain, whole
// rows 16 to 47 with every pixel on the screen.
TEST_F(Convert, ContainLeavesBlankBandsAboveAndBelow) {
    writeFilled(at("wide.bmp"), 254, 63, [](int, int) { return true; });
    std::string want;
    // At half size the picture is 127 wide and 31.5 high, and it is drawn on 32 rows. Of the 63
    // rows 31 are left over, 15 above and 16 below, so the picture takes the rows 16 to 47.
    for (int y = 16; y <= 47; ++y) want += "F-Line 1," + std::to_string(y) + ",127," + std::to_string(y) + "\r\n";
    for (const std::string resample : {"box", "nearest"}) {
        const test::Finished r = convert(dir, {"-q", "--resample", resample, "--fit", "contain", "--placement", "screen",
                                        "-o", "-", at("wide.bmp").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, want) << resample;
    }
    // White and inverted: only the picture turns blue, the margins (known
    // from the decoder as where the picture lies) stay blank.
    writeFilled(at("white.bmp"), 254, 63, [](int, int) { return false; });
    // If the margins were filled with white before the classification, inverting would turn them
    // blue as well and all 63 rows would be drawn. The expected program is the one of the black
    // picture, so only the picture's own rows may change.
    const test::Finished inverted = convert(dir, {"-q", "--invert", "--fit", "contain", "--placement", "screen", "-o", "-",
                                           at("white.bmp").string()});
    ASSERT_EQ(inverted.status, 0) << inverted.err;
    EXPECT_EQ(inverted.out, want);
}

// Dark columns 0..63 and 190..253 of 254: cover keeps columns 63..189, so
// only its first column is dark, drawn at column 1 by the screen placement
// and unread by the window's.
TEST_F(Convert, CoverCropsTheOverflowEqually) {
    // The height already fits, so cover does not scale and has to drop 127 of the 254 columns, 63
    // on the left and 64 on the right. Column 63 is the last dark one of the left bar and 190 the
    // first of the right, so a crop that is off by one either way changes the result.
    writeFilled(at("bars.bmp"), 254, 63, [](int x, int) { return x <= 63 || x >= 190; });
    const test::Finished screen = convert(dir, {"-q", "--fit", "cover", "--placement", "screen", "-o", "-", at("bars.bmp").string()});
    ASSERT_EQ(screen.status, 0) << screen.err;
    std::string want;
    for (int y = 1; y <= 63; ++y) want += "Plot 1," + std::to_string(y) + "\r\n";
    EXPECT_EQ(screen.out, want);
    const test::Finished window = convert(dir, {"-q", "--fit", "cover", "-o", "-", at("bars.bmp").string()});
    EXPECT_EQ(window.out, "");
    const test::Finished stretched = convert(dir, {"-q", "-o", "-", at("bars.bmp").string()});
    // Stretching halves the width, so the dark columns 0 to 63 become picture columns 0 to 31.
    // Column 0 is not read by the default placement, which leaves the line from 1 to 31.
    EXPECT_NE(stretched.out.find("F-Line 1,1,31,1\r\n"), std::string::npos);
}

// Every option acts on the classified screen: the preview shows it, and the
// optimised program and the CAT file draw it.
TEST_F(Convert, PictureOptionsReachThePreviewTheOptimisedProgramAndTheCatFile) {
    const std::vector<std::vector<std::string>> cases = {
        {"--dither", "atkinson", "--invert", "--placement", "screen", "--fit", "cover"},
        {"-m", "colour", "--dither", "floyd-steinberg", "--fit", "contain"},
        {"-m", "colour", "--colours", "nearest"},
        {"-m", "monochrome", "--threshold", "120", "--placement", "screen"},
    };
    // This is the sample with no picture options. Each case must differ from it, otherwise an
    // option that was dropped on the way would pass the comparisons between the outputs.
    const test::Finished base = convert(dir, {"-q", "-o", "-", TAVORIN_SAMPLE});
    for (auto args : cases) {
        const std::string what = ::testing::PrintToString(args);
        args.insert(args.begin(), "-q");
        auto plainArgs = args, optimisedArgs = args, catArgs = args;
        plainArgs.insert(plainArgs.end(), {"-f", "-o", "-", "-p", at("p.png").string(), TAVORIN_SAMPLE});
        optimisedArgs.insert(optimisedArgs.end(), {"--optimise", "-o", "-", TAVORIN_SAMPLE});
        catArgs.insert(catArgs.end(), {"--format", "cat", "-o", "-", TAVORIN_SAMPLE});
        const test::Finished plain = convert(dir, plainArgs), optimised = convert(dir, optimisedArgs);
        const test::Finished cat = convert(dir, catArgs);
        ASSERT_EQ(plain.status, 0) << what << plain.err;
        ASSERT_EQ(optimised.status, 0) << what << optimised.err;
        ASSERT_EQ(cat.status, 0) << what << cat.err;
        EXPECT_NE(plain.out, base.out) << what;

        // The screen drawn by the plain program is the reference, and the optimised program, the
        // CAT record and the preview are all held against it. The outputs are thus compared with
        // one another, not with an expected picture.
        auto screen = std::make_unique<ScreenGrid>(), optimisedScreen = std::make_unique<ScreenGrid>();
        ASSERT_EQ(test::drawProgram(plain.out, *screen), "") << what;
        ASSERT_EQ(test::drawProgram(optimised.out, *optimisedScreen), "") << what;
        EXPECT_EQ(test::compareScreens(*screen, *optimisedScreen), "") << what;
        const test::CatFile file = test::readCatFile(cat.out);
        ASSERT_TRUE(file) << what << file.error;
        auto catScreen = std::make_unique<ScreenGrid>();
        ASSERT_EQ(test::runProgram(file.records.at(0).lines, *catScreen).error, "") << what;
        EXPECT_EQ(test::compareScreens(*screen, *catScreen), "") << what;

        Magick::Image png(at("p.png").string());
        std::vector<unsigned char> rgb(256 * 128 * 3);
        png.write(0, 0, 256, 128, "RGB", Magick::CharPixel, rgb.data());
        int wrong = 0;
        for (int y = 1; y <= kSampledRows; ++y)
            for (int x = 1; x <= kSampledColumns; ++x) {
                // The preview has one more column and one more row of cells than the screen can
                // draw, and those have to be blank. One pixel is read per cell, the top left of
                // its 2 x 2 block: cell 1,1 is pixel 0,0, and cell 2,1 is pixel 2,0.
                const bool onScreen = x <= kScreenColumns && y <= kScreenRows;
                const Rgb want = kCellColours[onScreen ? (*screen)[x][y] : kBlank];
                const unsigned char* got = &rgb[((2 * y - 2) * 256 + 2 * x - 2) * 3];
                wrong += got[0] != want.r || got[1] != want.g || got[2] != want.b;
            }
        EXPECT_EQ(wrong, 0) << what;
    }
}

}  // namespace

// ---- CAT transfer files ------------------------------------------------------

namespace {

// White with random rectangles (lines, columns, blocks, single pixels) in
// colours from every side of the classification.
std::unique_ptr<Picture> randomPicture(unsigned seed) {
    const Rgb palette[] = {{0, 0, 0}, {0, 0, 255}, {255, 0, 0}, {0, 255, 0}, {200, 50, 100}, {100, 200, 50}};
    auto picture = std::make_unique<Picture>();
    picture->fill({255, 255, 255});
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> colour(0, 5), x(0, kPictureWidth - 1), y(0, kPictureHeight - 1),
        side(1, 9), shape(0, 3);
    for (int i = 0; i < 120; ++i) {
        const int left = x(rng), top = y(rng), kind = shape(rng);
        // Kind 0 is one row high, kind 1 one column wide, kind 3 a square and kind 2 a block with
        // two free sides. Single pixels come from sides of 1. The loops below cut a rectangle off
        // at the picture's edge, since it may start close to it.
        const int w = kind == 1 ? 1 : side(rng), h = kind == 0 ? 1 : kind == 3 ? w : side(rng);
        const Rgb c = palette[colour(rng)];
        for (int py = top; py < std::min(top + h, kPictureHeight); ++py)
            for (int px = left; px < std::min(left + w, kPictureWidth); ++px) (*picture)[py * kPictureWidth + px] = c;
    }
    return picture;
}

// The last number before " bytes on the calculator" in a summary line.
long long calculatorBytes(const std::string& summary) {
    // For a line ending in ", 812 bytes on the calculator" this finds the space after the number,
    // then the space before it, and returns 812. The search runs from the end because the warning
    // about a large program has the same words and is printed before the summary. Without them the
    // result is -1.
    const std::size_t end = summary.rfind(" bytes on the calculator");
    if (end == std::string::npos) return -1;
    const std::size_t start = summary.rfind(' ', end - 1) + 1;
    return std::stoll(summary.substr(start, end - start));
}

std::string joinLines(const std::vector<test::CalcLine>& lines) {
    std::string out;
    for (const auto& l : lines) out += l.text() + "\r\n";
    return out;
}

// A CAT program starts with these lines unless --no-setup is given, and a text program has them
// only with --setup. The view window runs from 1 to 127 and from 1 to 63, the cell numbers that
// the statements use. Tests also subtract the length of this list to get the number of drawing
// statements.
const std::vector<std::string> kSetupLines = {"ClrGraph", "AxesOff", "GridOff", "LabelOff", "CoordOff",
                                              "ViewWindow 1,127,0,1,63,0"};

TEST_F(Convert, CatProgramsDrawTheScreenOfTheTextProgram) {
    std::set<std::string> forms;  // the statement words met, to know the pictures reach them all
    for (const unsigned seed : {1u, 2u, 3u}) {
        const auto picture = randomPicture(seed);
        const auto image = at("pic" + std::to_string(seed) + ".bmp");
        writeImage(*picture, image, "BMP3");
        for (const char* mode : {"monochrome", "colour"}) {
            for (const bool optimise : {false, true}) {
                SCOPED_TRACE(std::string("seed ") + std::to_string(seed) + " " + mode + (optimise ? " optimised" : ""));
                // The options common to the runs are added in one place, so the text, CAT, bare
                // and set-up programs of a round are made from the same picture, mode and
                // optimisation and can be compared with each other.
                auto run = [&](std::vector<std::string> args) {
                    args.insert(args.begin(), {"-m", mode, "-o", "-"});
                    if (optimise) args.push_back("--optimise");
                    args.push_back(image.string());
                    return convert(dir, args);
                };
                const test::Finished text = run({});
                ASSERT_EQ(text.status, 0) << text.err;
                auto screen = std::make_unique<ScreenGrid>();
                ASSERT_EQ(test::drawProgram(text.out, *screen), "");
                // The core's text is known only for the plain program. Optimised programs are
                // compared by the screen they draw, which the rest of the round does for both
                // kinds.
                if (!optimise) {
                    EXPECT_EQ(text.out, expectedProgram(*picture, mode[0] == 'c' ? DisplayMode::Colour
                                                                            : DisplayMode::Monochrome));
                }

                // The CAT file, with the set-up it has by default.
                const test::Finished cat = run({"--format", "cat"});
                ASSERT_EQ(cat.status, 0) << cat.err;
                const test::CatFile file = test::readCatFile(cat.out);
                ASSERT_TRUE(file) << file.error;
                ASSERT_EQ(file.records.size(), 1u);
                const test::CatRecord& record = file.records[0];
                EXPECT_EQ(record.name, "PIC" + std::to_string(seed));
                for (std::size_t i = 0; i < kSetupLines.size(); ++i)
                    ASSERT_EQ(record.lines.at(i).text(), kSetupLines[i]);
                auto drawn = std::make_unique<ScreenGrid>();
                const test::Run ran = test::runProgram(record.lines, *drawn);
                ASSERT_EQ(ran.error, "");
                // A program with the set-up has to draw its single points with PlotOn and contain
                // no Plot. The bare program further down keeps the Plot lines of the text program.
                EXPECT_EQ(ran.plots, 0);
                EXPECT_EQ(test::compareScreens(*screen, *drawn), "");
                // The words of a statement without its numbers make its form, for example "Green
                // F-Line". They are gathered over all pictures and modes for the check at the end.
                for (const test::CalcLine& line : record.lines) {
                    std::string words;
                    for (const std::string& t : line.tokens) words += (words.empty() ? "" : " ") + t;
                    forms.insert(words);
                }
                EXPECT_EQ(calculatorBytes(cat.err), static_cast<long long>(test::storedSize(record.lines)));
                EXPECT_NE(cat.err.find(std::to_string(cat.out.size()) + " bytes, "), std::string::npos) << cat.err;

                // Without the set-up its lines are the text program's.
                const test::Finished bare = run({"--format", "cat", "--no-setup"});
                ASSERT_EQ(bare.status, 0) << bare.err;
                const test::CatFile bareFile = test::readCatFile(bare.out);
                ASSERT_TRUE(bareFile) << bareFile.error;
                // Here the CAT lines are turned back into text and have to match the text program
                // exactly. This holds for the plain program only; for the optimised one the screen
                // is compared instead.
                if (!optimise) {
                    EXPECT_EQ(joinLines(bareFile.records.at(0).lines), text.out);
                }
                auto bareDrawn = std::make_unique<ScreenGrid>();
                ASSERT_EQ(test::drawProgram(joinLines(bareFile.records.at(0).lines), *bareDrawn), "");
                EXPECT_EQ(test::compareScreens(*screen, *bareDrawn), "");

                // A text program with the set-up runs as the CAT one does.
                const test::Finished setupText = run({"--setup"});
                ASSERT_EQ(setupText.status, 0) << setupText.err;
                std::string error;
                const auto lines = test::readTextProgram(setupText.out, error);
                ASSERT_EQ(error, "");
                const test::Run textRan = test::runProgram(lines, *drawn);
                ASSERT_EQ(textRan.error, "");
                // The set-up decides between Plot and PlotOn, not the file format, so the text
                // program with --setup has to do without Plot just as the CAT one does.
                EXPECT_EQ(textRan.plots, 0);
                EXPECT_EQ(test::compareScreens(*screen, *drawn), "");
                EXPECT_EQ(calculatorBytes(setupText.err), static_cast<long long>(test::storedSize(lines)));
            }
        }
    }
    for (const char* form : {"PlotOn", "Green PlotOn", "Orange PlotOn", "F-Line", "Green F-Line", "Orange F-Line"})
        EXPECT_EQ(forms.count(form), 1u) << form;
}

TEST_F(Convert, CatFileNameProgramNameAndSummary) {
    fs::copy_file(TAVORIN_SAMPLE, at("my house-1.bmp"));
    const test::Finished r = convert(dir, {"--format", "CAT", at("my house-1.bmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = readBytes(at("my house-1.cat"));
    const test::CatFile file = test::readCatFile(bytes);
    ASSERT_TRUE(file) << file.error;
    // The name comes from the file name without its extension: the space and the dash are dropped
    // and the letters made capitals, so "my house-1" gives MYHOUSE1, which fills the 8 characters
    // a name may have.
    EXPECT_EQ(file.records.at(0).name, "MYHOUSE1");
    // The set-up lines are not counted as statements in the summary, but their bytes are part of
    // the size on the calculator, which is why the whole record goes into storedSize below.
    const std::size_t statements = file.records[0].lines.size() - kSetupLines.size();
    // The summary names the program.
    EXPECT_EQ(r.err, at("my house-1.bmp").string() + " -> " + at("my house-1.cat").string() + " (MYHOUSE1): monochrome, " +
                         std::to_string(statements) + " statements, " + std::to_string(bytes.size()) + " bytes, " +
                         std::to_string(test::storedSize(file.records[0].lines)) + " bytes on the calculator\n");

    const test::Finished named = convert(dir, {"-q", "--format", "cat", "--name", "HOUSE9", "-o", "-", TAVORIN_SAMPLE});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(test::readCatFile(named.out).records.at(0).name, "HOUSE9");
    // The name is all that differs.
    std::string renamed = named.out;
    // The 16 characters replaced are the 10 of "File Name:" and the 6 of HOUSE9. SAMPLE, the name
    // taken from the picture's own file name, has 6 letters too, so the length of the file does
    // not change.
    renamed.replace(renamed.find("File Name:HOUSE9"), 16, "File Name:SAMPLE");
    EXPECT_EQ(renamed, convert(dir, {"-q", "--format", "cat", "-o", "-", TAVORIN_SAMPLE}).out);
}

// The README shows the first lines of the sample's CAT file as the command
// it gives writes them.
TEST_F(Convert, TheReadmeShowsTheSamplesCatFile) {
    const std::string readme = readBytes(TAVORIN_README);
    const std::string command = "tavorin-convert --format cat -o out/sample.cat examples/sample.bmp\n";
    ASSERT_NE(readme.find(command), std::string::npos);
    const std::size_t start = readme.find("```\n%Header Record\n");
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = readme.find("```\n", start + 4);
    std::string shown = readme.substr(start + 4, end - start - 4);
    // The README has plain line ends and the converter writes CR LF. After the insertion the LF
    // lies one place further on, so the position moves by 2; by 1 or less the same LF would be
    // found again without end.
    for (std::size_t at = 0; (at = shown.find('\n', at)) != std::string::npos; at += 2) shown.insert(at, "\r");

    const test::Finished r = convert(dir, {"-q", "--format", "cat", "-o", "-", TAVORIN_SAMPLE});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, shown.size()), shown);
}

TEST_F(Convert, AnAlbumHoldsARecordAPictureUnderUniqueNames) {
    fs::create_directories(at("a"));
    fs::create_directories(at("b"));
    fs::copy_file(TAVORIN_SAMPLE, at("a/house.bmp"));
    writeImage(*randomPicture(4), at("b/house.png"), "PNG");
    writeImage(*randomPicture(5), at("garden.png"), "PNG");
    const std::vector<std::string> images = {at("a/house.bmp").string(), at("b/house.png").string(),
                                             at("garden.png").string()};
    const std::string album = at("album.cat").string();

    std::vector<std::string> args = {"-m", "colour", "--format", "cat", "-o", album};
    args.insert(args.end(), images.begin(), images.end());
    const test::Finished r = convert(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const test::CatFile file = test::readCatFile(readBytes(album));
    ASSERT_TRUE(file) << file.error;
    ASSERT_EQ(file.records.size(), 3u);
    // The two pictures named house lie in different folders and give the same name, so the second
    // gets a number. The order of the records is that of the arguments.
    const char* const names[] = {"HOUSE", "HOUSE2", "GARDEN"};
    std::string summaries;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(file.records[i].name, names[i]);
        // Each record is the picture's own CAT file, under its album name.
        const test::Finished single =
            convert(dir, {"-m", "colour", "--format", "cat", "--name", names[i], "-o", "-", images[i]});
        const test::CatFile own = test::readCatFile(single.out);
        ASSERT_TRUE(own) << own.error;
        EXPECT_EQ(joinLines(own.records.at(0).lines), joinLines(file.records[i].lines)) << names[i];
        // A single picture's line differs from its line in the album only up to the name, so the
        // text after the first "): " is reused. In "(standard output) (HOUSE): " that is the end
        // of the program's name, as the earlier bracket is not followed by a colon. The byte count
        // in the rest is therefore that of the picture's own file.
        summaries += images[i] + " -> " + album + " (" + names[i] + "): " +
                     single.err.substr(single.err.find("): ") + 3);
    }
    EXPECT_EQ(r.err, summaries + "3 pictures: 3 converted, 0 refused\n");

    args = {"-q", "--format", "cat", "--name", "PIC", "-o", "-"};
    args.insert(args.end(), images.begin(), images.end());
    const test::Finished named = convert(dir, args);
    ASSERT_EQ(named.status, 0) << named.err;
    const test::CatFile namedFile = test::readCatFile(named.out);
    ASSERT_TRUE(namedFile) << namedFile.error;
    std::vector<std::string> got;
    for (const auto& record : namedFile.records) got.push_back(record.name);
    EXPECT_EQ(got, (std::vector<std::string>{"PIC", "PIC2", "PIC3"}));
}

TEST_F(Convert, AnAlbumIsWrittenWholeOrNotAtAll) {
    fs::copy_file(TAVORIN_SAMPLE, at("one.bmp"));
    writeBytes(at("bad.png"), "not a picture");
    writeBytes(at("album.cat"), "old album");
    const std::string album = at("album.cat").string();
    // The good picture comes first and is converted before the others fail, so the album has a
    // record that could have been written. -f is given, so the old album is kept because of the
    // failures and not because it exists.
    const std::vector<std::string> withBad = {"-f", "--format", "cat", "-o", album, at("one.bmp").string(),
                                              at("bad.png").string(), at("missing.bmp").string()};
    const test::Finished failed = convert(dir, withBad);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "tavorin-convert: " + at("bad.png").string() + ": not an image the decoder knows\n" +
                              "tavorin-convert: " + at("missing.bmp").string() + ": No such file or directory\n" +
                              "tavorin-convert: " + album + ": not written: 2 of 3 pictures failed\n" +
                              "3 pictures: 1 converted, 2 refused: " + at("bad.png").string() + ", " +
                              at("missing.bmp").string() + "; " + album + " was not written\n");
    EXPECT_EQ(readBytes(album), "old album");
    // The three entries are one.bmp, bad.png and the old album; missing.bmp was never there.
    // Nothing prepared for the new album may be left over.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);

    const test::Finished toStdout = convert(dir, {"--format", "cat", "-o", "-", at("one.bmp").string(), at("bad.png").string()});
    EXPECT_EQ(toStdout.status, 1);
    // Standard output has to stay empty as well, so the good record cannot be sent on before the
    // last picture has been read.
    EXPECT_EQ(toStdout.out, "");

    // Both pictures convert here and only the writing is refused, so the tally says 2 converted
    // and adds that the album was not written. The error line carries the name of the first
    // picture.
    const test::Finished unforced = convert(dir, {"--format", "cat", "-o", album, at("one.bmp").string(), at("one.bmp").string()});
    EXPECT_EQ(unforced.status, 1);
    EXPECT_EQ(unforced.err, "tavorin-convert: " + at("one.bmp").string() + ": output " + album +
                                " already exists (use --force to replace it)\n" +
                                "2 pictures: 2 converted, 0 refused; " + album + " was not written\n");
    EXPECT_EQ(readBytes(album), "old album");

    fs::copy_file(TAVORIN_SAMPLE, at("two.bmp"));
    // The output here is the second picture, not the first. Not even --force may replace a picture
    // that is to be converted, and the last check compares its bytes with the sample.
    const test::Finished ontoAPicture =
        convert(dir, {"-f", "--format", "cat", "-o", at("two.bmp").string(), at("one.bmp").string(), at("two.bmp").string()});
    EXPECT_EQ(ontoAPicture.status, 1);
    EXPECT_EQ(ontoAPicture.err, "tavorin-convert: " + at("one.bmp").string() + ": output " + at("two.bmp").string() +
                                    " is one of the pictures to convert\n" + "2 pictures: 2 converted, 0 refused; " +
                                    at("two.bmp").string() + " was not written\n");
    EXPECT_EQ(readBytes(at("two.bmp")), readBytes(TAVORIN_SAMPLE));
}

TEST_F(Convert, MaxSizeFailsOnlyAboveTheLimit) {
    fs::copy_file(TAVORIN_SAMPLE, at("s.bmp"));
    const test::Finished probe = convert(dir, {"--format", "cat", "-o", "-", at("s.bmp").string()});
    ASSERT_EQ(probe.status, 0);
    // The limit is taken from what the summary reports and not written down as a number, so the
    // test still meets the exact boundary if the sample's program changes in size.
    const long long size = calculatorBytes(probe.err);
    ASSERT_GT(size, 0);

    const std::string out = at("s.cat").string();
    const test::Finished atLimit = convert(dir, {"-q", "--format", "cat", "--max-size", std::to_string(size), at("s.bmp").string()});
    EXPECT_EQ(atLimit.status, 0) << atLimit.err;
    EXPECT_EQ(atLimit.err, "");
    EXPECT_EQ(readBytes(out), probe.out);
    // The output has to go before the next run, which has no --force: otherwise that run could be
    // refused for the existing file and not for its size. It also lets the test see that nothing
    // new was written.
    fs::remove(out);

    const test::Finished over = convert(dir, {"-q", "--format", "cat", "--max-size", std::to_string(size - 1), at("s.bmp").string()});
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.err, "tavorin-convert: " + at("s.bmp").string() + ": the program takes " + std::to_string(size) +
                            " bytes on the calculator, more than --max-size " + std::to_string(size - 1) + "\n");
    EXPECT_FALSE(fs::exists(out));

    // An album counts all its programs.
    const std::vector<std::string> two = {"-q", "--format", "cat", "-o", "-", at("s.bmp").string(), at("s.bmp").string()};
    auto withMax = [&](long long max) {
        std::vector<std::string> args = two;
        args.insert(args.begin(), {"--max-size", std::to_string(max)});
        return convert(dir, args);
    };
    // The two programs draw the same picture and together take twice the size. That total is
    // allowed and one byte less is not, with an error that names the output and speaks of the
    // programs together.
    EXPECT_EQ(withMax(2 * size).status, 0);
    const test::Finished albumOver = withMax(2 * size - 1);
    EXPECT_EQ(albumOver.status, 1);
    EXPECT_EQ(albumOver.out, "");
    EXPECT_EQ(albumOver.err, "tavorin-convert: (standard output): the programs take " + std::to_string(2 * size) +
                                 " bytes on the calculator together, more than --max-size " +
                                 std::to_string(2 * size - 1) + "\n");
}

// --max-size is a target for screens the size search makes: the program
// written (read back by the test's own CAT reader) fits exactly and is the
// size the summary gives, with and without --optimise, in both modes;
// only a size that not even a blank screen fits is refused.
TEST_F(Convert, MaxSizeIsATargetForDitheredScreens) {
    auto picture = std::make_unique<Picture>();
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            // The remainder less 18 runs from -18 to 18, so the product divided by 18 runs from
            // -100 to 100 and the sum from 28 to 228. The other channels reach 2 * 126 = 252 and 4
            // * 62 = 248. All of them fit a byte without wrapping, so the picture has smooth
            // slopes besides the steps of the wave.
            const auto wave = static_cast<std::uint8_t>(128 + 100 * ((x * 7 + y * 13) % 37 - 18) / 18);
            (*picture)[y * kPictureWidth + x] = {static_cast<std::uint8_t>(2 * x), wave, static_cast<std::uint8_t>(4 * y)};
        }
    writeImage(*picture, at("photo.bmp"), "BMP3");
    const std::string photo = at("photo.bmp").string();
    // The size is counted from the lines in the CAT file, independently of the converter's own
    // figure. A file that cannot be read gives -1, which no real program has.
    auto storedSize = [](const test::Finished& r) {
        const test::CatFile file = test::readCatFile(r.out);
        return file ? static_cast<long long>(test::storedSize(file.records.at(0).lines)) : -1;
    };
    struct Case {
        std::vector<std::string> options;
        long long maxSize;
    };
    const Case cases[] = {
        {{"--dither", "atkinson"}, 2500},
        {{"--dither", "floyd-steinberg", "--optimise"}, 2500},
        {{"-m", "colour", "--colours", "nearest"}, 4000},
        {{"-m", "colour", "--dither", "atkinson", "--optimise"}, 4000},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--format", "cat", "-o", "-", photo};
        args.insert(args.begin(), c.options.begin(), c.options.end());
        const test::Finished whole = convert(dir, args);
        ASSERT_EQ(whole.status, 0) << whole.err;
        // A program that already fits would come out unchanged and the search would not be tried,
        // so the test stops here if the picture or the limits no longer suit each other.
        ASSERT_GT(storedSize(whole), c.maxSize) << "the case has to search";
        args.insert(args.begin(), {"--max-size", std::to_string(c.maxSize)});
        const test::Finished fitted = convert(dir, args);
        ASSERT_EQ(fitted.status, 0) << fitted.err;
        EXPECT_LE(storedSize(fitted), c.maxSize) << fitted.err;
        // The program is as small as claimed only if the size read back agrees with the summary;
        // the limit was checked against the size read back. The summary must also say that a
        // search took place and give its error.
        EXPECT_EQ(storedSize(fitted), calculatorBytes(fitted.err)) << fitted.err;
        EXPECT_NE(fitted.err.find(", searched to perceptual error 0."), std::string::npos) << fitted.err;
    }

    // The set-up alone takes 30 bytes.
    const test::Finished blank = convert(dir, {"--format", "cat", "--dither", "atkinson", "--max-size", "30", "-o", "-", photo});
    EXPECT_EQ(blank.status, 0) << blank.err;
    EXPECT_EQ(storedSize(blank), 30);
    const test::Finished refused = convert(dir, {"--format", "cat", "--dither", "atkinson", "--max-size", "29", photo});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tavorin-convert: " + photo +
                               ": not even a blank screen fits in 29 bytes: its program takes 30 bytes on the calculator\n");
    EXPECT_FALSE(fs::exists(at("photo.cat")));
}

// --dither search: never more bytes than Floyd-Steinberg's program of the
// same form.
TEST_F(Convert, DitherSearchStaysWithinFloydSteinbergsBytes) {
    fs::copy_file(TAVORIN_SAMPLE, at("s.bmp"));
    for (const char* mode : {"monochrome", "colour"}) {
        const std::vector<std::string> args = {"-m", mode, "--format", "cat", "--optimise", "-o", "-", at("s.bmp").string()};
        auto with = [&](const char* dither) {
            std::vector<std::string> a = args;
            a.insert(a.begin(), {"--dither", dither});
            return convert(dir, a);
        };
        // Within this loop fs is the result of the Floyd-Steinberg run and hides the namespace
        // alias of the same name. A call such as fs::exists still finds the namespace, because a
        // name before :: is looked up among namespaces and types only.
        const test::Finished fs = with("floyd-steinberg"), search = with("search");
        ASSERT_EQ(search.status, 0) << search.err;
        EXPECT_LE(calculatorBytes(search.err), calculatorBytes(fs.err)) << search.err;
        // The comparison above relies on the summary's figure, so that figure is checked here
        // against the lines in the file.
        EXPECT_EQ(test::storedSize(test::readCatFile(search.out).records.at(0).lines),
                  static_cast<std::size_t>(calculatorBytes(search.err)));
    }
}

// Every cell coloured and unlike its neighbours both ways: a program of
// single cells, far above what the calculator holds.
TEST_F(Convert, AProgramAboveTheCeilingIsWrittenWithAWarning) {
    const Rgb colours[] = {{0, 0, 0}, {0, 255, 0}, {255, 0, 0}};
    auto picture = std::make_unique<Picture>();
    // One step to the right adds 1 and one step down adds 2, neither a multiple of 3, so a cell
    // differs from its neighbours in both directions. No run is longer than one cell, and as none
    // of the three colours is blank, each cell needs a statement.
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) (*picture)[y * kPictureWidth + x] = colours[(x + 2 * y) % 3];
    writeImage(*picture, at("busy.bmp"), "BMP3");
    for (const bool optimise : {false, true}) {
        std::vector<std::string> args = {"-q", "-m", "colour", "--format", "cat", "-o", "-", at("busy.bmp").string()};
        if (optimise) args.push_back("--optimise");
        // -q keeps the warning back, as it does every warning.
        const test::Finished quiet = convert(dir, args);
        ASSERT_EQ(quiet.status, 0) << quiet.err;
        EXPECT_EQ(quiet.err, "");
        // This takes off the -q at the front, so the second run shows the warning that the first
        // one kept back.
        args.erase(args.begin());
        const test::Finished r = convert(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const test::CatFile file = test::readCatFile(r.out);
        ASSERT_TRUE(file) << file.error;
        const std::size_t size = test::storedSize(file.records.at(0).lines);
        EXPECT_GT(size, 60000u);
        // The warning is put together from the size read back from the file. The advice to use
        // --optimise is given only when that option is not already in use.
        const std::string warning = "tavorin-convert: " + at("busy.bmp").string() +
                                    ": warning: the program takes " + std::to_string(size) +
                                    " bytes on the calculator, more than the GRAPH 65's practical ceiling of "
                                    "about 60000 bytes" +
                                    (optimise ? "" : "; --optimise may make it smaller") + "\n";
        EXPECT_EQ(r.err.substr(0, warning.size()), warning);
        // The summary follows directly after the warning, and the program is written in full with
        // status 0: the ceiling is advice, whereas --max-size is a limit that refuses.
        EXPECT_EQ(r.err.substr(warning.size()).rfind(at("busy.bmp").string() + " -> (standard output) (BUSY): ", 0), 0u)
            << r.err;

        // A limit the user sets replaces the warning.
        args.insert(args.begin(), {"-q", "--max-size", std::to_string(size)});
        const test::Finished limited = convert(dir, args);
        EXPECT_EQ(limited.status, 0);
        EXPECT_EQ(limited.err, "");
    }
}

TEST(SizeVerdict, TheCeilingAndTheLimitAreInclusive) {
    using cli::sizeFailure, cli::sizeWarning;
    // The ceiling itself, 60000 bytes, passes without a warning, and 60001 is the first size to
    // bring one. Without a limit from the user no size is a failure, only a warning.
    EXPECT_FALSE(sizeWarning(kPracticalCeiling, std::nullopt, false, false));
    EXPECT_FALSE(sizeFailure(kPracticalCeiling + 1, std::nullopt, false));
    const auto above = sizeWarning(kPracticalCeiling + 1, std::nullopt, false, false);
    ASSERT_TRUE(above);
    EXPECT_EQ(above->rfind("the program takes 60001 bytes", 0), 0u) << *above;
    EXPECT_FALSE(sizeFailure(500, 500, false));
    EXPECT_FALSE(sizeWarning(500, 500, false, false));
    // At 501 against 500 the limit fails the program and the warning stays silent, so a size is
    // not reported twice. The last argument is true here for several programs together, which
    // gives the plural wording checked below.
    const auto over = sizeFailure(501, 500, true);
    ASSERT_TRUE(over);
    EXPECT_FALSE(sizeWarning(501, 500, false, true));
    EXPECT_EQ(cli::describe(*over), "the programs take 501 bytes on the calculator together, more than --max-size 500");
    EXPECT_FALSE(sizeFailure(90000, 100000, false));
    // A size of 90000 is above the ceiling but below the user's limit of 100000. The user's limit
    // takes the ceiling's place, so there is neither a failure nor a warning.
    EXPECT_FALSE(sizeWarning(90000, 100000, false, false));
}

TEST_F(Convert, BadCalculatorOptionsAreUsageErrors) {
    const std::string s = TAVORIN_SAMPLE;
    // The names break the rule in different ways: small letters, nine characters, a dash and no
    // characters at all. Picture memories run from 1 to 6, so 0 and 7 are refused on both sides.
    // The rest are options that need another format, or a named output for an album.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--format", "bmp", s}, "--format"},
        {{"--format", "cat", "--name", "house", s}, "1 to 8 characters, each A-Z or 0-9"},
        {{"--format", "cat", "--name", "HOUSEPLAN", s}, "1 to 8 characters, each A-Z or 0-9"},
        {{"--format", "cat", "--name", "MY-PIC", s}, "1 to 8 characters, each A-Z or 0-9"},
        {{"--format", "cat", "--name", "", s}, "1 to 8 characters, each A-Z or 0-9"},
        {{"--name", "HOUSE", s}, "needs --format cat"},
        {{"--format", "cat", "--name", "HOUSE", s, s}, "needs --output"},
        {{"-o", at("x.txt").string(), s, s}, "--output takes one IMAGE only"},
        {{"--max-size", "0", s}, "--max-size"},
        {{"--max-size", "-5", s}, "--max-size"},
        {{"--max-size", "12k", s}, "--max-size"},
        {{"--setup", "--no-setup", s}, "--setup cannot go with --no-setup"},
        {{"--format", "picture", "--picture", "0", s}, "--picture"},
        {{"--format", "picture", "--picture", "7", s}, "--picture"},
        {{"--picture", "2", s}, "needs --format picture"},
        {{"--format", "cat", "--picture", "2", s}, "needs --format picture"},
        {{"--store-pict", "0", s}, "--store-pict"},
        {{"--store-pict", "7", s}, "--store-pict"},
        {{"--format", "picture", "--store-pict", "1", s}, "no effect with --format picture"},
        {{"--format", "picture", "--setup", s}, "no effect with --format picture"},
        {{"--format", "picture", "--optimise", s}, "no effect with --format picture"},
        {{"--format", "picture", "--name", "HOUSE", s}, "needs --format cat"},
    };
    for (const auto& [args, reason] : cases) expectUsageError(convert(dir, args), reason, ::testing::PrintToString(args));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
}

}  // namespace

// ---- Picture memories ----------------------------------------------------------

namespace {

// The screen a text program draws: what a picture record of the same
// picture and options must hold.
std::unique_ptr<ScreenGrid> textScreen(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"-q", "-o", "-"});
    const test::Finished text = convert(dir, args);
    auto screen = std::make_unique<ScreenGrid>();
    // These are EXPECT and not ASSERT because the ASSERT macros return without a value, which does
    // not compile in a function that returns one. After a failure the caller still gets a grid to
    // compare, so the failure shows there as well.
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(test::drawProgram(text.out, *screen), "");
    return screen;
}

// Random pictures in both modes: the picture record holds the screen the
// text program draws, cell for cell, and nothing beyond it.
TEST_F(Convert, PictureRecordsHoldTheScreenTheProgramDraws) {
    for (const unsigned seed : {11u, 12u}) {
        const auto image = at("pic" + std::to_string(seed) + ".png");
        writeImage(*randomPicture(seed), image, "PNG");
        for (const char* mode : {"monochrome", "colour"}) {
            SCOPED_TRACE(std::string("seed ") + std::to_string(seed) + " " + mode);
            // The file name does not depend on the mode, so the colour run writes over the
            // monochrome one, and that is what -f is for.
            const test::Finished r = convert(dir, {"-f", "-m", mode, "--format", "picture", image.string()});
            ASSERT_EQ(r.status, 0) << r.err;
            const fs::path cat = at("pic" + std::to_string(seed) + ".cat");
            const std::string bytes = readBytes(cat);
            const test::PictureFile file = test::readPictureFile(bytes);
            ASSERT_TRUE(file) << file.error;
            ASSERT_EQ(file.records.size(), 1u);
            EXPECT_EQ(file.records[0].memory, 1);
            const ScreenGrid& got = file.records[0].screen;
            EXPECT_EQ(test::compareScreens(*textScreen(dir, {"-m", mode, image.string()}), got), "");
            // A grid has room for 128 columns and 64 rows, but a program draws on 127 by 63. The
            // extra column and row are checked cell by cell, to see that the record carries
            // nothing a program could not have drawn.
            for (int x = 1; x <= 128; ++x) ASSERT_EQ(got[x][64], kBlank) << x;
            for (int y = 1; y <= 64; ++y) ASSERT_EQ(got[128][y], kBlank) << y;
            // The size on the calculator is 4096 bytes in both modes and for both pictures, as the
            // record holds a whole screen whatever is on it. Only the length of the file is taken
            // from the output.
            EXPECT_EQ(r.err, image.string() + " -> " + cat.string() + ": " + mode + ", Picture1, " +
                                 std::to_string(bytes.size()) + " bytes, 4096 bytes on the calculator\n");
        }
    }
}

// An album fills the next memories and stops at the sixth; --max-size
// counts each picture's 4096 bytes.
TEST_F(Convert, AnAlbumOfPicturesFillsTheNextMemoriesUpToSix) {
    std::vector<std::string> images;
    for (unsigned i = 0; i < 7; ++i) {
        images.push_back(at("p" + std::to_string(i) + ".png").string());
        writeImage(*randomPicture(20 + i), images.back(), "PNG");
    }
    // The album takes the first count pictures, so one set of seven files serves the runs with
    // three, six and seven.
    auto album = [&](std::vector<std::string> args, std::size_t count) {
        args.insert(args.begin(), {"-m", "colour", "--format", "picture", "-o", "-"});
        args.insert(args.end(), images.begin(), images.begin() + static_cast<long>(count));
        return convert(dir, args);
    };
    const test::Finished three = album({"--picture", "4"}, 3);
    ASSERT_EQ(three.status, 0) << three.err;
    const test::PictureFile file = test::readPictureFile(three.out);
    ASSERT_TRUE(file) << file.error;
    ASSERT_EQ(file.records.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Starting at memory 4, three pictures take 4, 5 and 6, the last ones there are. Each
        // record is compared with the screen of its own picture, so records in the wrong order
        // would be noticed.
        EXPECT_EQ(file.records[i].memory, 4 + i);
        EXPECT_EQ(test::compareScreens(*textScreen(dir, {"-m", "colour", images[i]}), file.records[i].screen), "")
            << images[i];
        EXPECT_NE(three.err.find(images[i] + " -> (standard output): colour, Picture" + std::to_string(4 + i) + ", "),
                  std::string::npos)
            << three.err;
    }
    EXPECT_EQ(album({}, 6).status, 0);

    // Both cases run past the sixth memory: seven pictures from memory 1, and three from memory 5,
    // which would need 5, 6 and 7. This counts as a wrong command line, status 2, and no part of
    // the album is written.
    const std::pair<std::vector<std::string>, std::size_t> refused[] = {{{}, 7}, {{"--picture", "5"}, 3}};
    for (const auto& [args, count] : refused) {
        const test::Finished r = album(args, count);
        EXPECT_EQ(r.status, 2) << count;
        EXPECT_NE(r.err.find("Picture memories"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }

    // Three pictures of 4096 bytes make 12288, which is allowed exactly, and a limit one byte
    // lower refuses the album with status 1.
    EXPECT_EQ(album({"--max-size", "12288"}, 3).status, 0);
    const test::Finished tooBig = album({"--max-size", "12287"}, 3);
    EXPECT_EQ(tooBig.status, 1);
    EXPECT_NE(tooBig.err.find("12288 bytes on the calculator together, more than --max-size 12287"),
              std::string::npos)
        << tooBig.err;
    EXPECT_EQ(tooBig.out, "");
}

// --store-pict ends each program with StoPict; in an album each program
// stores into the next memory.
TEST_F(Convert, StorePictEndsTheProgramWithStoPict) {
    const std::string s = TAVORIN_SAMPLE;
    const test::Finished plain = convert(dir, {"-q", "-o", "-", s});
    const test::Finished stored = convert(dir, {"-o", "-", "--store-pict", "3", s});
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(stored.out, plain.out + "StoPict 3\r\n");
    // The extra line costs four bytes on the calculator, and the rest of the program's size must
    // not change.
    EXPECT_EQ(calculatorBytes(stored.err), calculatorBytes(convert(dir, {"-o", "-", s}).err) + 1 + 3);

    const test::Finished album = convert(dir, {"-q", "-m", "colour", "--format", "cat", "--store-pict", "5", "-o", "-", s, s});
    ASSERT_EQ(album.status, 0) << album.err;
    const test::CatFile file = test::readCatFile(album.out);
    ASSERT_TRUE(file) << file.error;
    ASSERT_EQ(file.records.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        auto drawn = std::make_unique<ScreenGrid>();
        const test::Run ran = test::runProgram(file.records[i].lines, *drawn);
        ASSERT_EQ(ran.error, "");
        // The starting memory goes up by one with each program, so the two store into 5 and 6. The
        // line comes last, after the drawing is complete, and the interpreter confirms both the
        // memory and the screen.
        EXPECT_EQ(file.records[i].lines.back().text(), "StoPict " + std::to_string(5 + i));
        EXPECT_EQ(ran.storedPicture, 5 + i);
        EXPECT_EQ(test::compareScreens(*textScreen(dir, {"-m", "colour", s}), *drawn), "");
    }
    // The second program would need memory 7, so the run is refused as a wrong command line before
    // anything is converted to the output.
    const test::Finished past = convert(dir, {"--format", "cat", "--store-pict", "6", "-o", "-", s, s});
    EXPECT_EQ(past.status, 2);
    EXPECT_NE(past.err.find("Picture memories"), std::string::npos) << past.err;
}

// The test pattern and its picture record in examples/ are what the README
// says: the record is the converter's, each region in the colour of its
// letter with the letter left blank, a blue frame on the screen's edges and
// nothing else; the README shows the record's first lines.
TEST_F(Convert, TheTestPatternIsItsOwnPictureRecord) {
    const fs::path examples = fs::path(TAVORIN_SAMPLE).parent_path();
    const test::Finished r = convert(dir, {"-q", "-m", "colour", "--placement", "screen", "--format", "picture", "-o",
                                           "-", (examples / "test-pattern.bmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string shipped = readBytes(examples / "test-pattern.cat");
    // The shipped record has to be reproduced byte for byte. When the output format changes, the
    // file in examples and the lines in the README have to be made again along with it.
    EXPECT_EQ(r.out, shipped);
    const test::PictureFile file = test::readPictureFile(shipped);
    ASSERT_TRUE(file) << file.error;
    const ScreenGrid& s = file.records.at(0).screen;

    struct Region {
        ColourCode colour;
        int first;           // columns first..first + 36, rows 3..61
        int letterCells;     // the letter's dots, 5 x 5 cells each
    };
    // A region is 37 columns wide, so the three span 3 to 39, 46 to 82 and 89 to 125. A letter is
    // built from dots of 25 cells: 20 dots make 500 cells, 17 make 425 and 16 make 400.
    const Region regions[] = {{kBlue, 3, 20 * 25}, {kGreen, 46, 17 * 25}, {kOrange, 89, 16 * 25}};
    int blanks[3] = {0, 0, 0};
    for (int x = 1; x <= 127; ++x)
        for (int y = 1; y <= 63; ++y) {
            const bool frame = x == 1 || x == 127 || y == 1 || y == 63;
            // The value -1 stands for a cell in no region. The spans do not overlap, so at most
            // one region matches, and a cell that is in none and not on the frame has to be blank.
            int region = -1;
            for (int i = 0; i < 3; ++i)
                if (x >= regions[i].first && x <= regions[i].first + 36 && y >= 3 && y <= 61) region = i;
            if (frame) {
                ASSERT_EQ(s[x][y], kBlue) << x << "," << y;
            } else if (region < 0) {
                ASSERT_EQ(s[x][y], kBlank) << x << "," << y;
            } else {
                // Inside a region a cell may have the region's own colour or be blank, and the
                // blank ones are counted as part of the letter. The counts checked after the loops
                // catch a letter that is missing or has the wrong size, but not one of another
                // shape with as many cells.
                ASSERT_TRUE(s[x][y] == regions[region].colour || s[x][y] == kBlank) << x << "," << y;
                blanks[region] += s[x][y] == kBlank;
            }
        }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(blanks[i], regions[i].letterCells) << i;

    const std::string readme = readBytes(TAVORIN_README);
    // The README also shows a program's CAT file that starts with the same header line. The
    // Format:IMG line that follows it here picks out the block with the picture record.
    const std::size_t start = readme.find("```\n%Header Record\nFormat:IMG\n");
    ASSERT_NE(start, std::string::npos);
    std::string shown = readme.substr(start + 4, readme.find("```\n", start + 4) - start - 4);
    for (std::size_t at = 0; (at = shown.find('\n', at)) != std::string::npos; at += 2) shown.insert(at, "\r");
    EXPECT_EQ(shipped.substr(0, shown.size()), shown);
}

}  // namespace
