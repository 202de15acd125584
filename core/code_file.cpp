#include "code_file.h"

#include <ostream>

namespace tavorin {

void prepareCodeFile(PendingFile& file, const std::string& path, const ScreenGrid& grid,
                     ProgramWriter write, WriteResult& result, Existing existing) {
    result = {};
    result.error = file.prepare(path, [&](std::ostream& out) {
        const auto start = out.tellp();
        result.statements = write(out, grid);
        const auto end = out.tellp();
        if (start >= 0 && end >= 0) result.bytes = static_cast<std::uintmax_t>(end - start);
        return static_cast<bool>(out);
    }, existing);
}

WriteResult writeCodeFile(const std::string& path, const ScreenGrid& grid, ProgramWriter write) {
    PendingFile file;
    WriteResult result;
    prepareCodeFile(file, path, grid, write, result);
    if (!result.error) result.error = file.commit();
    return result;
}

}  // namespace tavorin
