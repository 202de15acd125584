// The optimised programs on a corpus of pictures: statements and bytes of
// tavorin-convert's default and --optimise programs, and the proved minimum
// (a maximum matching of the screen's row and column runs), in both modes.
// The default program is the anchor. Each program is read back and drawn:
// the optimised one must draw the default one's screen.
//   bench_corpus TAVORIN_CONVERT WORKDIR [PICTURE...]
#include <Magick++.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "corpus_pictures.h"
#include "optimise.h"
#include "statement_bound.h"
#include "program_reader.h"
#include "run_converter.h"
#include "tavorin/tavorin.h"
#include "temp_folder.h"

using namespace tavorin;
namespace fs = std::filesystem;

namespace {

struct Program {
    bool ok = false;
    std::string text;
    int statements = 0;
};

Program convert(const std::string& tool, const fs::path& picture, const char* mode, bool optimise,
                const fs::path& out) {
    std::vector<std::string> args{"-q", "-f", "-m", mode, "-o", out.string()};
    if (optimise) args.push_back("--optimise");
    args.push_back(picture.string());
    test::ConverterRun run;
    run.converter = tool;
    run.out = run.err = test::Stream::null();
    Program p;
    try {
        const test::Finished f = test::runConverter(args, run);
        if (!f.exited || f.status != 0) return p;
    } catch (const std::exception&) {
        return p;  // could not start
    }
    p.text = test::readBytes(out);
    const test::ReadResult read = test::readProgram(p.text);
    p.ok = static_cast<bool>(read);
    p.statements = static_cast<int>(read.lines.size());
    return p;
}

double ratio(double a, double b) { return b == 0 ? 1.0 : a / b; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TAVORIN_CONVERT WORKDIR [PICTURE...]\n", argv[0]);
        return 2;
    }
    Magick::InitializeMagick(argv[0]);
    const std::string tool = argv[1];
    const fs::path work = argv[2];

    std::vector<bench::CorpusPicture> corpus = bench::writeCorpus(work / "corpus");
    for (int i = 3; i < argc; ++i) corpus.push_back({fs::path(argv[i]).stem().string(), "given", argv[i]});

    std::printf("%-18s %-9s %-10s | %8s %8s | %8s %8s | %8s | %6s %6s | %s\n", "picture", "kind", "mode",
                "default", "bytes", "optimise", "bytes", "minimum", "stmts", "bytes", "check");
    long sumDefault = 0, sumDefaultBytes = 0, sumOptimised = 0, sumOptimisedBytes = 0;
    int programs = 0, atMinimum = 0, sameScreen = 0;
    for (const bench::CorpusPicture& picture : corpus) {
        for (const char* mode : {"monochrome", "colour"}) {
            ++programs;
            const Program base = convert(tool, picture.path, mode, false, work / "default.txt");
            const Program best = convert(tool, picture.path, mode, true, work / "optimised.txt");
            if (!base.ok || !best.ok) {
                std::printf("%-18s %-9s %-10s | conversion failed\n", picture.name.c_str(), picture.kind.c_str(), mode);
                continue;
            }
            auto baseScreen = std::make_unique<ScreenGrid>(), bestScreen = std::make_unique<ScreenGrid>();
            const bool drawn = test::drawProgram(base.text, *baseScreen).empty() &&
                               test::drawProgram(best.text, *bestScreen).empty();
            const bool same = drawn && test::compareScreens(*baseScreen, *bestScreen).empty();
            const int minimum = test::minimumStatementCount(*baseScreen);
            sameScreen += same;
            atMinimum += best.statements == minimum;

            sumDefault += base.statements;
            sumDefaultBytes += static_cast<long>(base.text.size());
            sumOptimised += best.statements;
            sumOptimisedBytes += static_cast<long>(best.text.size());
            std::printf("%-18s %-9s %-10s | %8d %8zu | %8d %8zu | %8d | %6.3f %6.3f | %s%s\n", picture.name.c_str(),
                        picture.kind.c_str(), mode, base.statements, base.text.size(), best.statements,
                        best.text.size(), minimum, ratio(best.statements, base.statements),
                        ratio(static_cast<double>(best.text.size()), static_cast<double>(base.text.size())),
                        best.statements == minimum ? "= minimum" : "ABOVE MINIMUM",
                        same ? "" : ", SCREEN DIFFERS");
        }
    }
    std::printf("%-39s | %8ld %8ld | %8ld %8ld | %8s | %6.3f %6.3f |\n", "all programs", sumDefault, sumDefaultBytes,
                sumOptimised, sumOptimisedBytes, "", ratio(sumOptimised, sumDefault),
                ratio(static_cast<double>(sumOptimisedBytes), static_cast<double>(sumDefaultBytes)));
    std::printf("--optimise equals the proved minimum on %d of %d programs (target: all); "
                "draws the default screen on %d of %d\n",
                atMinimum, programs, sameScreen, programs);
    return atMinimum == programs && sameScreen == programs ? 0 : 1;
}
