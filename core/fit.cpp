#include <algorithm>
#include <cmath>

#include "tavorin/tavorin.h"

namespace tavorin {

namespace {

int scaledSide(double side, int limit) {
    return static_cast<int>(std::clamp(std::lround(side), 1L, static_cast<long>(limit)));
}

}  // namespace

FitPlan planFit(Fit fit, unsigned long width, unsigned long height) {
    const int w = static_cast<int>(std::max(width, 1UL)), h = static_cast<int>(std::max(height, 1UL));
    FitPlan plan{{0, 0, w, h}, kWholePicture};
    // Compared in integers: is the picture wider than the frame's shape?
    const long long across = static_cast<long long>(w) * kPictureHeight;
    const long long down = static_cast<long long>(h) * kPictureWidth;
    if (fit == Fit::Contain && across != down) {
        const double scale = std::min(static_cast<double>(kPictureWidth) / w,
                                      static_cast<double>(kPictureHeight) / h);
        const int fw = across > down ? kPictureWidth : scaledSide(w * scale, kPictureWidth);
        const int fh = across > down ? scaledSide(h * scale, kPictureHeight) : kPictureHeight;
        plan.frame = {(kPictureWidth - fw) / 2, (kPictureHeight - fh) / 2, fw, fh};
    } else if (fit == Fit::Cover && across != down) {
        if (across > down) {
            const int cw = scaledSide(static_cast<double>(h) * kPictureWidth / kPictureHeight, w);
            plan.source = {(w - cw) / 2, 0, cw, h};
        } else {
            const int ch = scaledSide(static_cast<double>(w) * kPictureHeight / kPictureWidth, h);
            plan.source = {0, (h - ch) / 2, w, ch};
        }
    }
    return plan;
}

}  // namespace tavorin
