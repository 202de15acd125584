// Roots computed with IEEE basic operations only (+, -, *, /), which give
// the same bits on every platform, where the C library's cbrt and pow
// differ in their last bits from one library to another (glibc natively,
// musl in WebAssembly). The size search compares errors to the last bit:
// the page and the command line must compute them alike.
#pragma once

namespace tavorin {

// The positive n-th root of x >= 0 (0 for x <= 0), to about one unit in the
// last place of a double.
double exactRoot(double x, int n);

}  // namespace tavorin
