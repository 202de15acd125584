// tavorin-convert: pictures to GRAPH 65 drawing programs. The options are
// read (options/), each picture is converted (convert/) and what became of
// it is said here, on standard error.
#include <iostream>

#include "convert/convert.h"
#include "image/decode_picture.h"
#include "options/options.h"
#include "output/report.h"
#include "output/write_output.h"

int main(int argc, char** argv) {
    using namespace tavorin;
    if (!cli::holdStandardStreams()) return 2;
    const cli::Options options = cli::parse(argc, argv);
    if (options.end) {
        (options.end->status == 0 ? std::cout : std::cerr) << options.end->text;
        return options.end->status;
    }

    cli::initDecoder(argv[0]);
    bool allConverted = true;
    cli::run(options, [&](const cli::Report& report) {
        std::cerr << cli::reportText(report, options.quiet) << std::flush;
        allConverted = report.ok && allConverted;
    });
    return allConverted ? 0 : 1;
}
