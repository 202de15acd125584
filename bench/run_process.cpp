#include "run_process.h"

#include <algorithm>

#include "child_process.h"

namespace tavorin::bench {

ProcessRun runProcess(const std::vector<std::string>& argv) {
    using test::Stream;
    ProcessRun run;
    try {
        test::ChildSpec spec;
        spec.argv = argv;
        spec.out = spec.err = Stream::null();
        const test::Finished f = test::run(spec);
        run.seconds = f.seconds;
        run.peakMegabytes = f.maxRssKiB / 1024.0;
        run.ok = f.exited && f.status == 0;
    } catch (const std::exception&) {
        // Could not start: not ok.
    }
    return run;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace tavorin::bench
