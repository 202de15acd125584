#include <ostream>

#include "replace_file.h"
#include "tavorin.h"

namespace tavorin {

WriteResult writeCodeFile(const std::string& path, const ScreenGrid& grid) {
    WriteResult result;
    result.error = replaceFile(path, [&](std::ostream& out) {
        const auto start = out.tellp();
        result.statements = writeProgram(out, grid);
        const auto end = out.tellp();
        if (start >= 0 && end >= 0) result.bytes = static_cast<std::uintmax_t>(end - start);
        return static_cast<bool>(out);
    });
    return result;
}

}  // namespace tavorin
