// Runs a program to its end and measures it as a whole: wall-clock time and
// the peak resident memory the kernel reports for it.
#pragma once

#include <string>
#include <vector>

namespace tavorin::bench {

struct ProcessRun {
    bool ok = false;          // started and exited with status 0
    double seconds = 0;       // wall clock, fork to reaped
    double peakMegabytes = 0; // the child's peak resident set
};

// argv[0] is looked up on PATH. Standard output and error go to /dev/null.
ProcessRun runProcess(const std::vector<std::string>& argv);

// Median of a set of figures (the mean of the middle two for an even count).
double median(std::vector<double> values);

}  // namespace tavorin::bench
