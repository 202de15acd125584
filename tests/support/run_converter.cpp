/*
 * Builds a child process's spec from the converter's path, arguments and bounds, then runs it with
 * or without a deadline.
 */
#include "run_converter.h"

#include <chrono>

namespace tavorin::test {

Finished runConverter(const std::vector<std::string>& args, const ConverterRun& run) {
    ChildSpec spec;
    spec.argv = {run.converter.string()};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.cwd = run.cwd;
    spec.out = run.out;
    spec.err = run.err;
    spec.addressSpaceCap = kSanitized ? 0 : run.addressSpace;
    // In a sanitized build a bound of 10 seconds becomes 50.
    if (run.seconds <= 0) return test::run(spec);
    return test::run(spec, std::chrono::duration<double>(run.seconds * (kSanitized ? kSanitizedStretch : 1)));
}

}  // namespace tavorin::test
