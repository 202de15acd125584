#include "convert/convert.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/ordered_pool.h"
#include "image/decode_sandbox.h"
#include "image/preview_png.h"
#include "output/calculator_output.h"
#include "output/output_plan.h"
#include "output/write_output.h"

namespace tavorin::cli {

namespace {

struct Converted {
    std::unique_ptr<Screen> screen;
    ProgramFile program;
    ScreenFit fit;
};

// The one step of every picture: loaded, its screen rendered for a program
// of at most maxSize bytes (the size search's, when the screen is one it
// makes), its program file made (named `name` when it is a CAT record;
// `index` its place in an album, 0 on its own). A warning of the decoder
// goes to the report.
Expected<Converted> convertPicture(const std::string& image, const std::string& name, std::size_t index,
                                   const Options& opt, std::optional<std::uint64_t> maxSize, DecoderPool& decoders,
                                   unsigned child, Report& report) {
    auto picture = std::make_unique<Picture>();
    const Expected<Loaded> loaded = decoders.decode(child, image, opt.load, *picture);
    if (!loaded) return loaded.failure();
    if (!loaded->warning.empty()) report.warn(image, loaded->warning);
    Converted converted{std::make_unique<Screen>(), {}, {}};
    converted.fit = renderScreen(*picture, loaded->content, opt.screen, opt.settings(index), maxSize, *converted.screen);
    if (converted.fit.outcome == FitOutcome::NothingFits)
        return Failure{Failure::Kind::OverLimit, "not even a blank screen fits in " + std::to_string(*maxSize) +
                                                     " bytes: its program takes " +
                                                     std::to_string(converted.fit.storedSize) +
                                                     " bytes on the calculator"};
    converted.program = makeProgramFile(*converted.screen, opt.settings(index), name);
    const bool record = opt.format == ProgramFormat::PictureRecord;
    if (record ? blankScreen(*converted.screen) : converted.program.statements == 0)
        report.warn(image, nothingDrawnWarning(opt.screen, record));
    return converted;
}

// What the size of a program file calls for, then the file written to
// output and published with the preview prepared for it, if any. Warnings
// and the failure are reported against `file`; false on a failure.
bool publishProgram(const Options& opt, const std::string& file, const std::string& output, const std::string& bytes,
                  std::uint64_t storedSize, bool several, const OutputPlan& plan, PendingFile* preview,
                  Report& report) {
    if (auto warning = sizeWarning(storedSize, opt.maxSize, opt.optimise, several, opt.sizeCeiling())) report.warn(file, *warning);
    std::optional<Failure> failure = sizeFailure(storedSize, opt.maxSize, several);
    PendingFile programFile;
    if (!failure) failure = prepareOutput(output, bytes, plan.existing(), programFile);
    if (!failure) failure = publishTogether(output == "-" ? nullptr : &programFile, output, preview, opt.preview);
    if (failure) report.fail(file, *failure);
    return !failure;
}

// A picture record is named by its Picture memory, which the summary gives.
Report::Written written(const std::string& image, const std::string& target, const std::string& name,
                        const Options& opt, const Converted& converted) {
    const ProgramFile& program = converted.program;
    return {image,
            target,
            program.pictureMemory ? std::string() : name,
            {},
            opt.screen.mode,
            program.statements,
            program.bytes.size(),
            program.storedSize,
            program.pictureMemory,
            converted.fit.outcome == FitOutcome::Searched ? converted.fit.error : -1};
}

std::string outputOf(const std::string& image, const Options& opt) {
    if (!opt.output.empty()) return opt.output;
    if (image == "-") return "-";
    const auto slash = image.find_last_of('/');
    const auto dot = image.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        return image.substr(0, dot) + opt.extension();
    return image + opt.extension();
}

// One picture whose outputs were claimed, or refused.
Report convertOne(const std::string& image, const std::optional<Failure>& refusal, const Options& opt,
                  const OutputPlan& plan, DecoderPool& decoders, unsigned child) {
    Report report;
    if (refusal) {
        report.fail(image, *refusal);
        return report;
    }
    const std::string name = opt.name.empty() ? programNameForPicture(image) : opt.name;
    const Expected<Converted> converted = convertPicture(image, name, 0, opt, opt.maxSize, decoders, child, report);
    if (!converted) {
        report.fail(image, converted.failure());
        return report;
    }

    // Every file of the picture is made complete before any is published,
    // so a failure leaves all of them as they were.
    PendingFile previewFile;
    if (!opt.preview.empty()) {
        if (auto ec = preparePreviewPng(previewFile, opt.preview, *converted->screen, plan.existing())) {
            report.fail(image, writeFailure("preview", opt.preview, ec));
            return report;
        }
    }
    const ProgramFile& program = converted->program;
    const std::string output = outputOf(image, opt);
    if (!publishProgram(opt, image, output, program.bytes, program.storedSize, false, plan,
                      opt.preview.empty() ? nullptr : &previewFile, report))
        return report;
    Report::Written done =
        written(image, output, opt.format == ProgramFormat::Cat ? name : std::string(), opt, *converted);
    done.preview = opt.preview;
    report.wrote(std::move(done));
    report.ok = true;
    return report;
}

// Several pictures in one CAT file: written whole, or not at all when any
// picture fails. Its pictures are decoded one after another.
Report convertAlbum(const Options& opt, OutputPlan& plan) {
    Report report;
    if (auto refusal = plan.claim(opt.images.front(), {opt.output, {}})) {
        report.fail(opt.images.front(), *refusal);
        return report;
    }
    DecoderPool decoders(1, opt.limits);
    const std::vector<std::string> names = albumNames(opt.images, opt.name);
    std::string bytes;
    std::uint64_t storedSize = 0;
    std::vector<Report::Written> records;
    std::size_t failed = 0;
    // Each picture whose screen the search makes is fitted to an equal share
    // of the size; the file as a whole is still judged against all of it.
    std::optional<std::uint64_t> share;
    if (opt.maxSize) share = std::max<std::uint64_t>(1, *opt.maxSize / opt.images.size());
    for (std::size_t i = 0; i < opt.images.size(); ++i) {
        const Expected<Converted> converted = convertPicture(opt.images[i], names[i], i, opt, share, decoders, 0, report);
        if (!converted) {
            report.fail(opt.images[i], converted.failure());
            ++failed;
            continue;
        }
        bytes += converted->program.bytes;
        storedSize += converted->program.storedSize;
        records.push_back(written(opt.images[i], opt.output, names[i], opt, *converted));
    }
    const std::string target = opt.output == "-" ? "(standard output)" : opt.output;
    if (failed > 0) {
        report.fail(target, {Failure::Kind::NotWritten,
                             std::to_string(failed) + " of " + std::to_string(opt.images.size())});
        return report;
    }
    if (!publishProgram(opt, target, opt.output, bytes, storedSize, true, plan, nullptr, report)) return report;
    for (Report::Written& record : records) report.wrote(std::move(record));
    report.ok = true;
    return report;
}

// The pictures `jobs` at a time, each worker with its own decoding child.
// The outputs are claimed first, in the order of the command line, so that
// which of two pictures with one output is refused does not depend on which
// finishes first.
void convertAll(const Options& opt, OutputPlan& plan, const std::function<void(const Report&)>& print) {
    const std::size_t count = opt.images.size();
    std::vector<std::optional<Failure>> refusals;
    for (const std::string& image : opt.images)
        refusals.push_back(plan.claim(image, {outputOf(image, opt), opt.preview, !opt.output.empty()}));
    // No more at a time than there are pictures, nor than the caps on
    // descriptors and processes allow: a decoder or worker that cannot
    // start makes the pool smaller.
    const auto wanted = static_cast<unsigned>(
        std::min<std::size_t>({opt.jobs ? opt.jobs : processors(), count, jobsWithinLimits()}));
    DecoderPool decoders(wanted, opt.limits);
    runInOrder<Report>(
        count, decoders.size(),
        [&](std::size_t i, unsigned worker) { return convertOne(opt.images[i], refusals[i], opt, plan, decoders, worker); },
        [&](Report& report) { print(report); });
}

}  // namespace

void run(const Options& options, const std::function<void(const Report&)>& print) {
    OutputPlan plan(options.images, options.force);
    if (options.album())
        print(convertAlbum(options, plan));
    else
        convertAll(options, plan, print);
}

}  // namespace tavorin::cli
