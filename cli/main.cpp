// tavorin-convert: pictures to GRAPH 65 drawing programs. The options are
// read (options/), each picture is converted (convert/) and what became of
// it is said here, on standard error, with a progress bar on a terminal and
// a tally at the end of a run of several pictures.
#include <iostream>

#include "convert/convert.h"
#include "image/decode_picture.h"
#include "options/options.h"
#include "output/interrupts.h"
#include "output/progress.h"
#include "output/report.h"
#include "output/tally.h"
#include "output/write_output.h"

int main(int argc, char** argv) {
    using namespace tavorin;
    cli::holdInterrupts();
    if (!cli::holdStandardStreams()) return 2;
    const cli::Options options = cli::parse(argc, argv);
    if (options.end) {
        (options.end->status == 0 ? std::cout : std::cerr) << options.end->text;
        return options.end->status;
    }

    cli::watchInterrupts();
    cli::initDecoder(argv[0]);
    const std::size_t pictures = options.images.size();
    cli::Tally tally(options.images, options.album() ? options.output : std::string());
    // An album's pictures make one report at its end: no count to move.
    cli::Progress progress(std::cerr, pictures,
                           !options.album() && !options.quiet && cli::standardErrorIsTerminal());
    bool allConverted = true;
    cli::run(options, [&](const cli::Report& report) {
        progress.report(cli::reportText(report, options.quiet));
        tally.count(report);
        allConverted = report.ok && allConverted;
    });
    progress.finish();
    if (pictures > 1 && !options.quiet) std::cerr << tally.text() << std::flush;
    return allConverted ? 0 : 1;
}
