// The machine a benchmark runs on, as its report opens with it: how many
// processors it may use and how loaded the machine is.
#pragma once

#include <string>

namespace tavorin::bench {

// The processors this process may run on (its affinity, not the machine's).
int processorsToRunOn();

// "N processors to run on, load average A B C".
std::string machineLine();

}  // namespace tavorin::bench
