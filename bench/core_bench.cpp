// The core alone, with Google Benchmark: sampling, classification, the
// default program and the optimised one, for the bundled sample and a
// photo-like picture in both modes. The anchor is the default program's
// writer on the same grid; every figure is also given as a multiple of it.
//   bench_core [SAMPLE.bmp] [benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "image/load_picture.h"
#include "optimise.h"
#include "statement_bound.h"
#include "synthetic_photo.h"
#include "picture.h"
#include "screen_grid.h"
#include "tavorin/tavorin.h"

using namespace tavorin;

namespace {

struct Case {
    std::string name;
    std::shared_ptr<Picture> picture;
    DisplayMode mode;
    std::shared_ptr<SampleBuffer> samples = std::make_shared<SampleBuffer>();
    std::shared_ptr<ScreenGrid> grid = std::make_shared<ScreenGrid>();
    std::shared_ptr<Screen> screen;  // the grid's screen cells, as the command line writes them
};

std::shared_ptr<Picture> photoPicture() {
    const synthetic::RgbImage rgb = synthetic::photo(kPictureWidth, kPictureHeight, 7);
    auto picture = std::make_shared<Picture>();
    for (std::size_t i = 0; i < picture->size(); ++i)
        (*picture)[i] = {rgb.rgb[3 * i], rgb.rgb[3 * i + 1], rgb.rgb[3 * i + 2]};
    return picture;
}

// Collects the mean time of each benchmark as the console shows it, then
// prints each against the anchor of its picture and mode.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, for logs

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                nanoseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void printRatios(const std::vector<std::string>& cases, const std::vector<std::string>& steps) const {
        std::printf("\nagainst the anchor (write default program) on the same grid:\n");
        std::printf("%-22s", "");
        for (const std::string& step : steps) std::printf(" %16s", step.c_str());
        std::printf("\n");
        for (const std::string& c : cases) {
            const auto anchor = nanoseconds_.find("write default/" + c);
            if (anchor == nanoseconds_.end()) continue;
            std::printf("%-22s", c.c_str());
            for (const std::string& step : steps) {
                const auto it = nanoseconds_.find(step + "/" + c);
                if (it == nanoseconds_.end())
                    std::printf(" %16s", "-");
                else
                    std::printf(" %15.2fx", it->second / anchor->second);
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string samplePath = TAVORIN_SAMPLE_PICTURE;
    if (argc > 1 && argv[1][0] != '-') {
        samplePath = argv[1];
        for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
        --argc;
    }
    cli::initDecoder(argv[0]);
    auto sample = std::make_shared<Picture>();
    if (const auto loaded = cli::loadPicture(samplePath, {cli::Resample::Box}, *sample); !loaded) {
        std::fprintf(stderr, "%s: %s\n", samplePath.c_str(), cli::describe(loaded.failure()).c_str());
        return 1;
    }
    const auto photo = photoPicture();

    std::vector<Case> cases;
    for (const auto& [name, picture] : {std::pair{std::string("sample"), sample}, std::pair{std::string("photo"), photo}})
        for (const DisplayMode mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
            Case c{name + "/" + (mode == DisplayMode::Colour ? "colour" : "monochrome"), picture, mode};
            samplePicture(*c.picture, *c.samples);
            classifyCells(*c.samples, {.mode = c.mode}, *c.grid);
            c.screen = std::make_shared<Screen>(screenOf(*c.grid));
            cases.push_back(c);
        }

    std::vector<std::string> caseNames;
    for (const Case& c : cases) {
        caseNames.push_back(c.name);
        benchmark::RegisterBenchmark(("sample/" + c.name).c_str(), [c](benchmark::State& state) {
            for (auto _ : state) {
                samplePicture(*c.picture, *c.samples);
                benchmark::DoNotOptimize(c.samples->data());
            }
        });
        benchmark::RegisterBenchmark(("classify/" + c.name).c_str(), [c](benchmark::State& state) {
            auto grid = std::make_unique<ScreenGrid>();
            for (auto _ : state) {
                classifyCells(*c.samples, {.mode = c.mode}, *grid);
                benchmark::DoNotOptimize(grid->data());
            }
        });
        auto writer = [c](ProgramSettings settings) {
            return [c, settings](benchmark::State& state) {
                ProgramFile file;
                for (auto _ : state) {
                    file = makeProgramFile(*c.screen, settings);
                    benchmark::DoNotOptimize(file.bytes.data());
                }
                state.counters["statements"] = file.statements;
                state.counters["bytes"] = static_cast<double>(file.bytes.size());
            };
        };
        benchmark::RegisterBenchmark(("write default/" + c.name).c_str(), writer({}));
        benchmark::RegisterBenchmark(("write optimised/" + c.name).c_str(), writer({.optimise = true}));
        benchmark::RegisterBenchmark(("proved minimum/" + c.name).c_str(), [c](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(test::minimumStatementCount(*c.grid));
        });
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(caseNames, {"sample", "classify", "write default", "write optimised", "proved minimum"});
    benchmark::Shutdown();
    return 0;
}
