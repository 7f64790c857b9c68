// The host's buffer registry: one 256-byte record of 32-bit words per buffer id.
#include <cstdint>
#include <map>
#include <memory>

#include "base_sim.h"
#include "kw_base.h"

namespace {

struct buffer_record {
    int32_t word[BASE_REC_WORDS] = {};
};

// Records are held by pointer so that the address BASE_GetAtBuffer hands out stays valid
// while other buffers come and go.
std::map<long, std::unique_ptr<buffer_record>>& registry() {
    static std::map<long, std::unique_ptr<buffer_record>> records;
    return records;
}

// Ids stay positive 32-bit values on every target.
constexpr long max_id = 0x7fffffffL;
long last_id = 0;

// The next free id above 0.  Ids count upwards so that a freed id is not reused at once
// (a stale id held by a host then names nothing instead of somebody else's buffer); after
// the largest id the count starts again at 1, skipping ids still in use.
long next_id() {
    auto& records = registry();
    for (;;) {
        last_id = last_id >= max_id ? 1 : last_id + 1;
        if (records.find(last_id) == records.end()) return last_id;
    }
}

} // namespace

long base_sim_register(void) {
    long id = next_id();
    registry().emplace(id, std::make_unique<buffer_record>());
    return id;
}

void base_sim_unregister(long buf) {
    registry().erase(buf);
}

int base_sim_count(void) {
    return static_cast<int>(registry().size());
}

int BASE_IsBufferExistent(long buf) {
    return registry().count(buf) != 0 ? 1 : 0;
}

void* BASE_GetAtBuffer(long buf) {
    auto& records = registry();
    auto found = records.find(buf);
    return found == records.end() ? nullptr : found->second->word;
}
