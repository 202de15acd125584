#include "code_file.h"

#include "replace_file.h"

std::error_code writeCodeFile(const std::string& path, const tavorin::ScreenGrid& grid) {
    return tavorin::replaceFile(path, tavorin::programText(grid));
}
