// Safe file replacement: the new contents go to a temporary file in the
// target's folder, which is moved over the target only once every byte has
// been written and flushed. On any failure the temporary file is removed and
// an existing target is left exactly as it was.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <system_error>

namespace tavorin {

// `write` fills the stream; returning false abandons the file. The result is
// empty on success, else the first error met.
std::error_code replaceFile(const std::string& path,
                            const std::function<bool(std::ostream&)>& write);

}  // namespace tavorin
