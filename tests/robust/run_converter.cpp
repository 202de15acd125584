#include "run_converter.h"

#include <chrono>

namespace tavorin::robust {

const std::string& converterPath() {
    static const std::string path = TAVORIN_CONVERT;
    return path;
}

Run runConverter(const std::vector<std::string>& args, const Limits& limits) {
    test::ChildSpec spec;
    spec.argv = {converterPath()};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.out = limits.out == Stdout::Closed    ? test::Stream::closed()
               : limits.out == Stdout::DevFull ? test::Stream::devFull()
                                               : test::Stream::capture();
    spec.addressSpaceCap = kSanitized ? 0 : limits.addressSpace;
    return test::run(spec, std::chrono::duration<double>(limits.seconds * (kSanitized ? 5 : 1)));
}

}  // namespace tavorin::robust
