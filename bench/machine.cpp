/*
 * Counts the bits of the scheduler's affinity mask and formats that count with the load averages
 * into one line.
 */
#include "machine.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>

namespace tavorin::bench {

int processorsToRunOn() {
    cpu_set_t cpus;
    // If the call below fails, the cleared set gives a count of 0.
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    return CPU_COUNT(&cpus);
}

std::string machineLine() {
    // Averages that getloadavg cannot supply print as 0.00.
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    char line[128];
    std::snprintf(line, sizeof line, "%d processors to run on, load average %.2f %.2f %.2f", processorsToRunOn(),
                  load[0], load[1], load[2]);
    return line;
}

}  // namespace tavorin::bench
