#include "calculator_output.h"

#include <filesystem>

namespace tavorin::cli {

std::string programSummary(const char* modeName, const ProgramFile& program) {
    return std::string(modeName) + ", " + std::to_string(program.statements) +
           (program.statements == 1 ? " statement, " : " statements, ") + std::to_string(program.bytes.size()) +
           " bytes, " + std::to_string(program.storedSize) + " bytes on the calculator";
}

std::string programNameForPicture(const std::string& path) {
    return programNameFrom(std::filesystem::path(path).stem().string());
}

std::vector<std::string> albumNames(const std::vector<std::string>& pictures, const std::string& name) {
    std::vector<std::string> wanted;
    wanted.reserve(pictures.size());
    for (const std::string& picture : pictures)
        wanted.push_back(name.empty() ? programNameForPicture(picture) : name);
    return uniqueProgramNames(wanted);
}

void Album::add(const std::string& picture, const std::string& name, const ScreenGrid& grid) {
    ProgramSettings cat = settings_;
    cat.format = ProgramFormat::Cat;
    records_.push_back({picture, name, makeProgramFile(grid, cat, name)});
}

std::uint64_t Album::storedSize() const {
    std::uint64_t size = 0;
    for (const Record& r : records_) size += r.program.storedSize;
    return size;
}

std::string Album::file() const {
    std::string bytes;
    for (const Record& r : records_) bytes += r.program.bytes;
    return bytes;
}

SizeVerdict judgeSize(std::uint64_t storedSize, std::optional<std::uint64_t> maxSize, bool optimised,
                      bool several) {
    const std::string takes = std::string(several ? "the programs take " : "the program takes ") +
                              std::to_string(storedSize) + " bytes on the calculator" +
                              (several ? " together" : "");
    if (maxSize) {
        if (storedSize <= *maxSize) return {};
        return {true, takes + ", more than --max-size " + std::to_string(*maxSize)};
    }
    if (storedSize <= kPracticalCeiling) return {};
    return {false, "warning: " + takes + ", more than the GRAPH 65's practical ceiling of about " +
                       std::to_string(kPracticalCeiling) + " bytes" +
                       (optimised ? "" : "; --optimise may make it smaller")};
}

}  // namespace tavorin::cli
