// The base library's timer: microseconds since a stamp, on the monotonic clock.
#include <cstdint>
#include <ctime>

#include "kw_base.h"

namespace {

int64_t now_microseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace

int StartTimer(struct timeval* stamp) {
    if (stamp == nullptr) return 0;
    int64_t now = now_microseconds();
    stamp->tv_sec = static_cast<time_t>(now / 1000000);
    stamp->tv_usec = static_cast<suseconds_t>(now % 1000000);
    return 1;
}

// The count wraps like the camera's 32-bit counter (after about 71 minutes when read as
// unsigned); a null stamp gives 0.
long ElapsedTime(struct timeval* stamp, int /*reserved*/) {
    if (stamp == nullptr) return 0;
    int64_t start = static_cast<int64_t>(stamp->tv_sec) * 1000000 + stamp->tv_usec;
    uint32_t elapsed = static_cast<uint32_t>(now_microseconds() - start);
    return static_cast<long>(static_cast<int32_t>(elapsed));
}
