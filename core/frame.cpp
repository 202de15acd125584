// A decoded picture of any size into the 127 x 63 frame, in one resampling
// done in integers, so that every front end and every machine gets the same
// pixels from the same decoded picture.
#include <algorithm>
#include <stdexcept>

#include "tavorin/tavorin.h"

namespace tavorin {

namespace {

// Straight alpha composed onto white, rounded (an opaque pixel keeps its
// value: (255 c + 127) / 255 = c).
std::uint32_t onWhite(std::uint32_t c, std::uint32_t a) { return (c * a + 255u * (255u - a) + 127u) / 255u; }

// A row's sums are at most 255 times the source width (each frame pixel
// covers that much of the scale), kept in 32 bits.
constexpr long long kMaxSourceWidth = 0xFFFFFFFFLL / 255;

// For a side of `source` pixels resampled to `frame`: each source pixel
// covers [i * frame, (i + 1) * frame) and each frame pixel [j * source,
// (j + 1) * source) on one scale, so overlaps are whole numbers.
std::vector<FrameBuilder::Share> boxShares(int source, int frame) {
    std::vector<FrameBuilder::Share> shares;
    for (int i = 0; i < source; ++i) {
        const long long from = static_cast<long long>(i) * frame, to = from + frame;
        for (long long j = from / source; j < frame && j * source < to; ++j) {
            const long long overlap = std::min(to, (j + 1) * source) - std::max(from, j * source);
            shares.push_back({i, static_cast<int>(j), static_cast<std::uint32_t>(overlap)});
        }
    }
    return shares;
}

// The source pixel whose centre is nearest each frame pixel's centre.
std::vector<FrameBuilder::Share> nearestShares(int source, int frame) {
    std::vector<FrameBuilder::Share> shares;
    for (int j = 0; j < frame; ++j)
        shares.push_back({static_cast<int>((2LL * j + 1) * source / (2LL * frame)), j, 1});
    std::stable_sort(shares.begin(), shares.end(), [](const auto& p, const auto& q) { return p.source < q.source; });
    return shares;
}

}  // namespace

FrameBuilder::FrameBuilder(unsigned long width, unsigned long height, Fit fit, Resample resample, PixelLayout layout)
    : width_(width), height_(height), layout_(layout), plan_(planFit(fit, width, height)) {
    if (width == 0 || height == 0) throw std::invalid_argument("a picture has at least one pixel");
    const PixelArea& s = plan_.source;
    const PixelArea& f = plan_.frame;
    auto shares = resample == Resample::Nearest ? nearestShares : boxShares;
    if (s.width > kMaxSourceWidth) throw std::invalid_argument("the picture is too wide to resample");
    for (const Share& c : shares(s.width, f.width)) {
        Run* last = columns_.empty() ? nullptr : &columns_.back();
        if (last && last->frame == c.frame && last->weight == c.weight && last->source + last->count == c.source)
            ++last->count;
        else
            columns_.push_back({c.source, 1, c.frame, c.weight});
    }
    rows_ = shares(s.height, f.height);
    area_ = resample == Resample::Nearest ? 1 : static_cast<std::uint64_t>(s.width) * s.height;
    sums_.assign(static_cast<std::size_t>(f.width) * f.height * 3, 0);
    rowSums_.assign(static_cast<std::size_t>(f.width) * 3, 0);
}

void FrameBuilder::addRow(const std::uint8_t* rgba) {
    const int y = static_cast<int>(nextRow_++) - plan_.source.y;
    if (y < 0 || y >= plan_.source.height) return;
    while (nextShare_ < rows_.size() && rows_[nextShare_].source < y) ++nextShare_;
    if (nextShare_ == rows_.size() || rows_[nextShare_].source != y) return;

    std::fill(rowSums_.begin(), rowSums_.end(), 0);
    const std::uint8_t* row = rgba + 4 * static_cast<std::size_t>(plan_.source.x);
    // The inner loop of a large picture's resampling. A run's pixels are
    // summed, then weighed once; the runs of one frame pixel come one after
    // another, summed in registers and stored once. Opaque pixels, the usual
    // case, skip the composing. In whole numbers all this is the same sum as
    // pixel by pixel.
    const bool opaque = layout_ == PixelLayout::Bgrx;
    const std::size_t r = opaque ? 2 : 0, b = opaque ? 0 : 2;
    std::uint32_t red = 0, green = 0, blue = 0;
    int frame = columns_.front().frame;
    auto store = [&] {
        std::uint32_t* sum = &rowSums_[3 * static_cast<std::size_t>(frame)];
        sum[0] += red;
        sum[1] += green;
        sum[2] += blue;
        red = green = blue = 0;
    };
    for (const Run& run : columns_) {
        if (run.frame != frame) {
            store();
            frame = run.frame;
        }
        const std::uint8_t* p = row + 4 * static_cast<std::size_t>(run.source);
        const std::uint8_t* const end = p + 4 * static_cast<std::size_t>(run.count);
        std::uint32_t runRed = 0, runGreen = 0, runBlue = 0;
        if (opaque) {
            for (; p != end; p += 4) {
                runRed += p[r];
                runGreen += p[1];
                runBlue += p[b];
            }
        } else {
            for (; p != end; p += 4) {
                if (p[3] == 255) {
                    runRed += p[0];
                    runGreen += p[1];
                    runBlue += p[2];
                } else {
                    runRed += onWhite(p[0], p[3]);
                    runGreen += onWhite(p[1], p[3]);
                    runBlue += onWhite(p[2], p[3]);
                }
            }
        }
        red += runRed * run.weight;
        green += runGreen * run.weight;
        blue += runBlue * run.weight;
    }
    store();
    for (; nextShare_ < rows_.size() && rows_[nextShare_].source == y; ++nextShare_) {
        const Share& share = rows_[nextShare_];
        std::uint64_t* sums = &sums_[3 * static_cast<std::size_t>(share.frame) * plan_.frame.width];
        for (std::size_t i = 0; i < rowSums_.size(); ++i) sums[i] += std::uint64_t{rowSums_[i]} * share.weight;
    }
}

void FrameBuilder::addRows(const std::uint8_t* rgba, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) addRow(rgba + i * 4 * width_);
}

PixelArea FrameBuilder::finish(Picture& picture) const {
    if (nextRow_ != height_) throw std::logic_error("the picture's rows are not all given");
    const PixelArea& f = plan_.frame;
    picture.fill(kPaper);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const std::uint64_t* sum = &sums_[3 * (static_cast<std::size_t>(y) * f.width + x)];
            auto level = [&](int k) { return static_cast<std::uint8_t>((sum[k] + area_ / 2) / area_); };
            picture[(f.y + y) * kPictureWidth + f.x + x] = {level(0), level(1), level(2)};
        }
    return f;
}

}  // namespace tavorin
