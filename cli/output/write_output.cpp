#include "output/write_output.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "output/output_plan.h"

namespace tavorin::cli {

namespace {

// A closed or full output is a failure.
std::optional<Failure> writeToStdout(const std::string& bytes) {
    std::cout.flush();
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        const std::error_code error{errno ? errno : EIO, std::generic_category()};
        std::clearerr(stdout);
        return Failure{Failure::Kind::StdoutFailed, error.message()};
    }
    return std::nullopt;
}

}  // namespace

bool holdStandardStreams() {
    for (int fd = 0; fd < 3; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY) != fd)
            return false;
    return true;
}

std::optional<Failure> prepareOutput(const std::string& output, const std::string& bytes, Existing existing,
                                     PendingFile& file) {
    if (output == "-") return writeToStdout(bytes);
    if (const std::error_code error = file.prepare(output, bytes, existing))
        return writeFailure("output", output, error);
    return std::nullopt;
}

}  // namespace tavorin::cli
