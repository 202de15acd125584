// The BMP Suite through tavorin-convert: every good file converts, and gives
// the program of the file that holds the same colours; every bad and
// questionable file is refused or converted cleanly within 2 s and 256 MB.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "outcome.h"
#include "bounded_run.h"

namespace tavorin::robust {
namespace {

const fs::path kSuite = BMPSUITE_DIR;

// Each good file and the file whose program it must give, in both modes.
// rgb24.bmp is the picture itself; a file that stores fewer or other colours
// is held against the first file of the same colours, and says why it is not
// rgb24's program.
struct Good {
    const char* file;
    const char* sameAs;
    const char* why;
};

const Good kGood[] = {
    {"rgb24.bmp", "rgb24.bmp", "the picture, 24-bit"},
    {"rgb24pal.bmp", "rgb24.bmp", "24-bit with an unused palette"},
    {"rgb32.bmp", "rgb24.bmp", "32-bit, fourth byte unused (not alpha)"},
    {"rgb32bf.bmp", "rgb24.bmp", "32-bit bit fields, 8 bits a channel"},
    {"rgb32bfdef.bmp", "rgb24.bmp", "32-bit with the default bit fields"},
    {"pal8.bmp", "pal8.bmp", "252-colour palette: colours quantised"},
    {"pal8-0.bmp", "pal8.bmp", "palette size given as 0"},
    {"pal8os2.bmp", "pal8.bmp", "OS/2 header"},
    {"pal8rle.bmp", "pal8.bmp", "RLE8"},
    {"pal8topdown.bmp", "pal8.bmp", "top-down rows"},
    {"pal8v4.bmp", "pal8.bmp", "V4 header"},
    {"pal8v5.bmp", "pal8.bmp", "V5 header"},
    {"pal8gs.bmp", "pal8gs.bmp", "grey palette: no colour"},
    {"pal8nonsquare.bmp", "pal8nonsquare.bmp", "half as many rows: resampled differently"},
    {"pal8w124.bmp", "pal8w124.bmp", "124 columns: resampled differently"},
    {"pal8w125.bmp", "pal8w125.bmp", "125 columns: resampled differently"},
    {"pal8w126.bmp", "pal8w126.bmp", "126 columns: resampled differently"},
    {"pal4.bmp", "pal4.bmp", "16-colour palette"},
    {"pal4rle.bmp", "pal4.bmp", "RLE4"},
    {"pal4gs.bmp", "pal4gs.bmp", "16 greys"},
    {"pal1.bmp", "pal1.bmp", "black and white"},
    {"pal1wb.bmp", "pal1.bmp", "black and white, palette in the other order"},
    {"pal1bg.bmp", "pal1bg.bmp", "two colours, blue and green"},
    {"rgb16.bmp", "rgb16.bmp", "5 bits a channel"},
    {"rgb16bfdef.bmp", "rgb16.bmp", "5-5-5 by default bit fields"},
    {"rgb16-565.bmp", "rgb16-565.bmp", "5-6-5 bits"},
    {"rgb16-565pal.bmp", "rgb16-565.bmp", "5-6-5 with an unused palette"},
};

struct Converted {
    test::Finished run;
    std::string program;
};

Converted convert(const fs::path& image, const char* mode, const TempFolder& dir) {
    const std::string output = dir / "out.txt";
    fs::remove(output);
    Converted c{runConverter({"-q", "-m", mode, "-o", output, image.string()}, Limits()), {}};
    if (fs::exists(output)) c.program = readBytes(output);
    return c;
}

TEST(BmpSuite, EveryGoodFileConvertsToItsReferenceProgram) {
    TempFolder dir;
    for (const char* mode : {"monochrome", "colour"}) {
        std::map<std::string, std::string> programs;
        for (const Good& g : kGood) {
            SCOPED_TRACE(std::string(g.file) + " in " + mode + " (" + g.why + ")");
            const Converted c = convert(kSuite / "good" / g.file, mode, dir);
            ASSERT_TRUE(c.run.exited && c.run.status == 0 && c.run.err.empty()) << c.run.describe();
            programs[g.file] = c.program;
            ASSERT_TRUE(programs.count(g.sameAs)) << "reference listed after its copies";
            EXPECT_TRUE(c.program == programs[g.sameAs]) << "differs from " << g.sameAs;
        }
        // Every picture shows something in colour mode; only blue and green
        // on white (pal1bg) may come out blank in monochrome.
        if (std::string(mode) == "colour") {
            for (const auto& [file, program] : programs) EXPECT_FALSE(program.empty()) << file;
        }
    }
}

TEST(BmpSuite, EveryGoodFileIsListed) {
    std::set<std::string> listed;
    for (const Good& g : kGood) listed.insert(g.file);
    EXPECT_EQ(namesIn(kSuite / "good"), listed);
}

// The library decides what it can read; what is asked here is that each
// file is handled cleanly within the limits, whichever way it goes.
void handleFolder(const char* folder) {
    TempFolder dir;
    std::ostringstream table;
    int files = 0;
    for (const std::string& name : namesIn(kSuite / folder)) {
        const std::string image = (kSuite / folder / name).string();
        const std::string output = dir / "out.txt";
        const test::Finished run = runConverter({"-q", "-f", "-m", "colour", "-o", output, image}, Limits());
        Handled how{};
        std::string reason;
        EXPECT_TRUE(handledCleanly(run, image, output, &how, &reason));
        EXPECT_EQ(namesIn(dir.path()).size(), how == Handled::Converted ? 1u : 0u)
            << name << ": stray files left";
        table << "  " << name << ": " << (how == Handled::Converted ? "converted" : "refused")
              << (reason.empty() ? "" : ": " + reason) << " (" << run.maxRssKiB << " KiB)\n";
        fs::remove(output);
        ++files;
    }
    EXPECT_GT(files, 0);
    std::cout << folder << "/:\n" << table.str();
}

TEST(BmpSuite, BadFilesAreHandledWithinLimits) { handleFolder("bad"); }

TEST(BmpSuite, QuestionableFilesAreHandledWithinLimits) { handleFolder("questionable"); }

}  // namespace
}  // namespace tavorin::robust
