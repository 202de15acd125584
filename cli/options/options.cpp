#include "picture_options.h"

namespace tavorin::cli {

namespace {

std::string lower(const std::string& s) { return CLI::detail::to_lower(s); }

}  // namespace

void PictureOptionParser::addTo(CLI::App& app) {
    app.add_option("--fit", fit_,
                   "other shapes: stretch, contain (margins blank) or cover (overflow cropped)")
        ->check(CLI::IsMember({"stretch", "contain", "cover"}, CLI::ignore_case))
        ->capture_default_str();
    app.add_option("--placement", placement_,
                   "window (as the Windows program) or screen (every pixel drawn)")
        ->check(CLI::IsMember({"window", "screen"}, CLI::ignore_case))
        ->capture_default_str();
    thresholdOption_ = app.add_option("--threshold", threshold_,
                                      "dark limit: red, green and blue each at most N is dark")
                           ->check(CLI::Range(0, 255))
                           ->type_name("N")
                           ->capture_default_str();
    app.add_flag("--invert", invert_, "Monochrome: blue where the picture is light");
    coloursOption_ = app.add_option("--colours,--colors", colours_,
                                    "Colour mode: rules (by hue) or nearest (blank as white)")
                         ->check(CLI::IsMember({"rules", "nearest"}, CLI::ignore_case))
                         ->capture_default_str();
    app.add_option("--dither", dither_,
                   "error diffusion to the calculator's colours (nearest, in Colour mode)")
        ->check(CLI::IsMember({"none", "atkinson", "floyd-steinberg"}, CLI::ignore_case))
        ->capture_default_str();
}

PictureOptions PictureOptionParser::resolve(DisplayMode mode) const {
    PictureOptions o;
    const std::string fit = lower(fit_), dither = lower(dither_);
    o.fit = fit == "contain" ? Fit::Contain : fit == "cover" ? Fit::Cover : Fit::Stretch;
    o.screen.mode = mode;
    o.screen.placement = lower(placement_) == "screen" ? Placement::Screen : Placement::Window;
    o.screen.threshold = threshold_;
    o.screen.invert = invert_;
    o.screen.dither = dither == "atkinson"          ? Dither::Atkinson
                      : dither == "floyd-steinberg" ? Dither::FloydSteinberg
                                                    : Dither::None;
    const bool nearestGiven = lower(colours_) == "nearest";
    const bool coloursGiven = coloursOption_ && coloursOption_->count() > 0;
    o.screen.colours = nearestGiven || o.screen.dither != Dither::None ? ColourMatch::Nearest : ColourMatch::Rules;

    const bool colour = mode == DisplayMode::Colour;
    if (invert_ && colour) throw CLI::ValidationError("--invert is for --mode monochrome only");
    if (coloursGiven && !colour) throw CLI::ValidationError("--colours is for --mode colour only");
    if (coloursGiven && !nearestGiven && o.screen.dither != Dither::None)
        throw CLI::ValidationError("--dither diffuses to the nearest colours, not with --colours rules");
    const bool rulesApply = o.screen.dither == Dither::None && (!colour || !nearestGiven);
    if (thresholdOption_ && thresholdOption_->count() > 0 && !rulesApply)
        throw CLI::ValidationError("--threshold is the rules' dark limit: it has no effect with --dither "
                                   "or --colours nearest");
    return o;
}

}  // namespace tavorin::cli
