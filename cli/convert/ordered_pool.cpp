#include "convert/ordered_pool.h"

#include <sched.h>

namespace tavorin::cli {

unsigned processors() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? static_cast<unsigned>(CPU_COUNT(&cpus)) : 1;
}

}  // namespace tavorin::cli
