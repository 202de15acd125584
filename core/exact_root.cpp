#include "exact_root.h"

namespace tavorin {

double exactRoot(double x, int n) {
    if (!(x > 0)) return 0;
    // x = t * scale^k with t in [2^-n, 1] and y = 2^k, by exact steps: the
    // root is y * t^(1/n), between y / 2 and y. From above, Newton's steps
    // fall monotonically onto it.
    double scale = 1;
    for (int i = 0; i < n; ++i) scale *= 2;
    double y = 1, t = x;
    for (; t > 1; t /= scale) y *= 2;
    for (; t < 1 / scale; t *= scale) y /= 2;
    double previous = 2 * y;
    for (int step = 0; step < 100 && y < previous; ++step) {
        previous = y;
        double power = 1;
        for (int i = 1; i < n; ++i) power *= y;
        y = ((n - 1) * y + x / power) / n;
    }
    return previous < y ? previous : y;
}

}  // namespace tavorin
