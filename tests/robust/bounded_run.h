// Every run of the converter in these tests is bounded: by a wall-clock
// deadline only a hang reaches and by an address-space cap (setrlimit).
#pragma once

#include <cstdint>
#include <string>

#include "run_converter.h"
#include "temp_folder.h"

namespace tavorin::robust {

using test::namesIn;
using test::readBytes;
using test::runConverter;
using test::TempFolder;
using test::writeBytes;
namespace fs = std::filesystem;

// The converter built with these tests.
inline const std::string& converterPath() {
    static const std::string path = TAVORIN_CONVERT;
    return path;
}

// The bounds of a run here unless a test asks for others.
struct Limits : test::ConverterRun {
    Limits() {
        converter = converterPath();
        seconds = 20.0;
        addressSpace = 256ULL << 20;
    }
};

}  // namespace tavorin::robust
