// Heap allocations of the benchmark process, counted by its own operator new (which every
// library loaded into the process calls, the plug-ins included).
#ifndef BENCH_ALLOC_COUNTER_H
#define BENCH_ALLOC_COUNTER_H

#include <cstddef>

namespace bench {

// Calls of any operator new since the program started.
std::size_t allocations();

} // namespace bench

#endif
