/*
 * Judges one finished converter run by its exit status, its standard error lines and what stands
 * at the output path. The checks go in order: the process must have exited by itself, then status
 * 1 is held to the rules of a refusal, and status 0 to those of a conversion. The first broken
 * rule returns a failure that names the image. The two optional results are set only just before
 * success, so after a failure they keep the caller's values.
 */
#include "outcome.h"

#include "program_reader.h"

namespace tavorin::robust {

::testing::AssertionResult handledCleanly(const test::Finished& run, const std::string& image,
                                          const fs::path& output, Handled* how,
                                          std::string* reason) {
    if (!run.exited) return ::testing::AssertionFailure() << image << ": " << run.describe();
    // Without -q a converted picture also has its summary line.
    auto lines = run.errLines();
    // rfind with position 0 can match only at the start, so a line that merely mentions the image
    // further on stays and is judged below.
    std::erase_if(lines, [&](const std::string& line) { return line.rfind(image + " -> ", 0) == 0; });
    const std::string prefix = "tavorin-convert: " + image + ": ";
    const bool written = fs::exists(output);

    if (run.status == 1) {
        // A line no longer than the prefix gives no reason, so it fails as well.
        if (lines.size() != 1 || lines[0].rfind(prefix, 0) != 0 || lines[0].size() == prefix.size())
            return ::testing::AssertionFailure()
                   << image << ": refused without one line \"" << prefix << "reason\": " << run.describe();
        if (written) return ::testing::AssertionFailure() << image << ": refused but left " << output;
        if (how) *how = Handled::Refused;
        if (reason) *reason = lines[0].substr(prefix.size());
        return ::testing::AssertionSuccess();
    }
    if (run.status != 0)
        return ::testing::AssertionFailure() << image << ": " << run.describe();

    const std::string warning = prefix + "warning: ";
    // The size is tested first, so lines[0] is read only when it exists.
    if (lines.size() > 1 || (lines.size() == 1 && lines[0].rfind(warning, 0) != 0))
        return ::testing::AssertionFailure()
               << image << ": converted, but standard error is more than one warning line: "
               << run.describe();
    if (!written) return ::testing::AssertionFailure() << image << ": converted but wrote no file";
    const test::ReadResult program = test::readProgram(readBytes(output));
    if (!program) return ::testing::AssertionFailure() << image << ": " << program.error;
    // Reading back is not enough: checkStatement returns an empty string for a statement it
    // accepts, and its complaint otherwise.
    for (const auto& line : program.lines)
        if (std::string why = test::checkStatement(line.statement); !why.empty())
            return ::testing::AssertionFailure() << image << ": statement off the screen: " << why;
    if (how) *how = Handled::Converted;
    if (reason) *reason = lines.empty() ? std::string() : lines[0].substr(warning.size());
    return ::testing::AssertionSuccess();
}

}  // namespace tavorin::robust
