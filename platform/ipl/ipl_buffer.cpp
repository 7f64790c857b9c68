// Imaging-library buffers: over caller memory, over library memory, and children of either;
// each one registered in the base library's buffer registry.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "base_sim.h"
#include "ipl_internal.h"
#include "ipl_sim.h"
#include "kw_base.h"
#include "kw_ipl.h"

namespace {

// Keeps each buffer twice under one id: its shape, pixel pointer and colour values in a map here,
// and a record of words in the base registry. An allocation checks its arguments, fills a buffer
// by value and hands it to register_buffer, which enters it in both tables; freeing must remove it
// from both. The other calls find the map entry through buffer_of and work on it directly, except
// that the device handle lives in the registry record alone. Failures return through ipl_fail with
// their code.
constexpr long ATTR_CALLER_MEMORY = -1;
constexpr long ATTR_FLAGS = 2097152;
constexpr int PLANES = 2;

enum { COLOUR_VALUES = 7 }; // ids 200 to 206

struct buffer {
    // For caller memory this pointer is borrowed and owned stays null, so that memory must outlive
    // the buffer and its children.
    unsigned char* pixels = nullptr;
    // pitch counts bytes from one line to the next; in a child it stays the parent's, so it can
    // exceed width * samples.
    int width = 0, height = 0, pitch = 0, samples = 0, pixel_type = 0;
    // Memory that the library allocated itself.  A child shares it with its parent, so a
    // parent freed before its children leaves them working on the same pixels.
    std::shared_ptr<std::vector<unsigned char>> owned;
    // Indexed by id - 200: the gains at 0, 2, 4 and 6 start at 1.0, the offsets at 1, 3 and 5 at
    // 0.0.
    double colour[COLOUR_VALUES] = {1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
    int parity = 0;
    int access = 0; // IPL_GetPtr calls not yet released
};

std::map<long, buffer>& buffers() {
    static std::map<long, buffer> all;
    return all;
}

// The pointer stays valid while other buffers are added or freed, because map nodes do not move;
// it dies with its own entry.
buffer* buffer_of(long id) {
    auto& all = buffers();
    auto found = all.find(id);
    return found == all.end() ? nullptr : &found->second;
}

// offset is in bytes and must be a multiple of 4 below 256: offset 8 gives word 2.
int32_t* record_word(long id, int offset) {
    auto* record = static_cast<int32_t*>(BASE_GetAtBuffer(id));
    return record == nullptr ? nullptr : record + offset / 4;
}

int samples_of(int pixel_type) {
    switch (pixel_type) {
    case IPL_PIXEL_GREY8: return 1;
    case IPL_PIXEL_RGB24: return 3;
    case IPL_PIXEL_BAYER8: return 1;
    default: return 0;
    }
}

// Checks the geometry of a new buffer; 0 when it is sound, else the code to record.
int check_geometry(int width, int height, int pixel_type) {
    int samples = samples_of(pixel_type);
    if (samples == 0) return IPL_ERR_PIXELTYPE;
    if (width <= 0 || height <= 0) return IPL_ERR_SIZE;
    // The pitch is held in an int, so the product is tested in 64 bits first: an RGB24 width of
    // 715827883 would need 2147483649 bytes per line and is refused.
    if (static_cast<int64_t>(width) * samples > INT_MAX) return IPL_ERR_SIZE;
    return 0;
}

// A buffer of the given geometry, its pixels not yet given.
buffer shaped_buffer(int width, int height, int pixel_type) {
    // Expects a geometry that check_geometry has passed. Lines are packed without padding: 640
    // RGB24 pixels give a pitch of 1920.
    buffer made;
    made.width = width;
    made.height = height;
    made.samples = samples_of(pixel_type);
    made.pitch = width * made.samples;
    made.pixel_type = pixel_type;
    return made;
}

// Registers `made` and stores its id in *id; 0 with IPL_ERR_MEMORY recorded when memory runs out.
int register_buffer(buffer&& made, long* id) {
    // Ids start above 0, so 0 here means that nothing is registered yet and there is nothing to
    // undo. The caller's id is written only after both tables hold the buffer.
    long fresh = 0;
    try {
        fresh = base_sim_register();
        buffers().emplace(fresh, std::move(made));
    } catch (const std::bad_alloc&) {
        if (fresh != 0) base_sim_unregister(fresh);
        return ipl_fail(IPL_ERR_MEMORY);
    }
    *record_word(fresh, BASE_REC_MEMORY) = 1;
    *id = fresh;
    return 1;
}

} // namespace

// Copies the current state, so later changes to the buffer do not show in it. A false answer
// records no error code and leaves *image as it was.
bool ipl_image_of(long buf, ipl_image* image) {
    buffer* found = buffer_of(buf);
    if (found == nullptr || image == nullptr) return false;
    *image = ipl_image{found->pixels,  found->width,      found->height, found->pitch,
                       found->samples, found->pixel_type, found->parity};
    return true;
}

// Takes the values as given, so the caller keeps to what IPL_BufControl accepts: finite numbers
// and a parity of 0 to 3. An unknown id is ignored.
void ipl_store_colour(long buf, const double values[7], int parity) {
    buffer* found = buffer_of(buf);
    if (found == nullptr) return;
    for (int index = 0; index < COLOUR_VALUES; ++index) found->colour[index] = values[index];
    found->parity = parity;
}

void ipl_free_all_buffers() {
    // The ids are read from the map, so the registry entries have to go before the map is cleared.
    for (const auto& entry : buffers()) base_sim_unregister(entry.first);
    buffers().clear();
}

int IPL_BufAlloc2D(long* buf, int width, int height, int planes, int pixel_type, void* attr) {
    // Tested before the arguments, so a forced failure leaves buffers and outputs untouched.
    if (ipl_fail_point("IPL_BufAlloc2D")) return 0;
    if (buf == nullptr || attr == nullptr || planes != PLANES) return ipl_fail(IPL_ERR_ARGUMENT);
    const auto* record = static_cast<const IPL_BUFATTR*>(attr);
    if (record->kind != ATTR_CALLER_MEMORY || record->flags != ATTR_FLAGS)
        return ipl_fail(IPL_ERR_ARGUMENT);
    // A missing pixel pointer has its own code, apart from IPL_ERR_MEMORY for an allocation that
    // ran out.
    if (record->memory == nullptr) return ipl_fail(IPL_ERR_NOMEMORY);
    if (int code = check_geometry(width, height, pixel_type)) return ipl_fail(code);
    buffer made = shaped_buffer(width, height, pixel_type);
    // The memory must hold pitch * height bytes, for example 921600 for 640 x 480 in RGB24.
    made.pixels = static_cast<unsigned char*>(record->memory);
    return register_buffer(std::move(made), buf);
}

// Parity bit 0 flips at an odd x and bit 1 at an odd y: a child at (3, 5) of a parent with parity
// 1 gets 1 ^ 1 ^ 2 = 2.
int IPL_BufAllocChild2D(long* child, long parent, int x, int y, int /*z*/, int /*reserved1*/,
                        int /*reserved2*/, int width, int height) {
    if (ipl_fail_point("IPL_BufAllocChild2D")) return 0;
    if (child == nullptr) return ipl_fail(IPL_ERR_ARGUMENT);
    const buffer* base = buffer_of(parent);
    if (base == nullptr) return ipl_fail(IPL_ERR_NOBUFFER);
    // The sums are made in 64 bits so that a large x or y cannot wrap past the test. A child may
    // touch the edge: x 600 with width 40 fits a parent 640 wide.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 ||
        static_cast<int64_t>(x) + width > base->width ||
        static_cast<int64_t>(y) + height > base->height)
        return ipl_fail(IPL_ERR_SIZE);
    // The copy takes over pitch, colour values and the share in owned memory; later colour changes
    // on either side stay separate. The device handle is not inherited, since it sits in the
    // registry record and a new one starts at 0.
    buffer made = *base;
    // In an RGB24 parent with pitch 1920, a child at (2, 3) starts at byte 3 * 1920 + 2 * 3 =
    // 5766.
    made.pixels = base->pixels + static_cast<size_t>(y) * base->pitch +
                  static_cast<size_t>(x) * base->samples;
    made.width = width;
    made.height = height;
    made.access = 0;
    // The mosaic seen from an odd column or row starts with the neighbouring colour.
    made.parity = base->parity ^ (x & 1) ^ ((y & 1) << 1);
    return register_buffer(std::move(made), child);
}

int IPL_BufFree(long buf) {
    if (ipl_fail_point("IPL_BufFree")) return 0;
    auto& all = buffers();
    auto found = all.find(buf);
    if (found == all.end()) return ipl_fail(IPL_ERR_NOBUFFER);
    // Drops this buffer's share of library memory; the pixels are released with the last share.
    // Pointers from IPL_GetPtr do not count as shares.
    all.erase(found);
    base_sim_unregister(buf);
    return 1;
}

// The id decides what value must point to: a double for ids 200 to 206, an int for the others. It
// is written only on success.
int IPL_BufInquire(long buf, int id, void* value) {
    if (ipl_fail_point("IPL_BufInquire")) return 0;
    const buffer* found = buffer_of(buf);
    if (found == nullptr) return ipl_fail(IPL_ERR_NOBUFFER);
    if (value == nullptr) return ipl_fail(IPL_ERR_ARGUMENT);
    auto* as_int = static_cast<int*>(value);
    switch (id) {
    case IPL_BUF_WIDTH: *as_int = found->width; return 1;
    case IPL_BUF_HEIGHT: *as_int = found->height; return 1;
    case IPL_BUF_SAMPLES: *as_int = found->samples; return 1;
    case IPL_BUF_PIXELTYPE: *as_int = found->pixel_type; return 1;
    case IPL_BUF_DEVICE: {
        const int32_t* owner = record_word(buf, BASE_REC_DEVICE);
        if (owner == nullptr) return ipl_fail(IPL_ERR_NOBUFFER);
        *as_int = *owner;
        return 1;
    }
    case IPL_BUF_PARITY: *as_int = found->parity; return 1;
    default:
        if (id >= IPL_BUF_RED_GAIN && id <= IPL_BUF_DIG_GAIN) {
            *static_cast<double*>(value) = found->colour[id - IPL_BUF_RED_GAIN];
            return 1;
        }
        return ipl_fail(IPL_ERR_PROPERTY);
    }
}

int IPL_BufControl(long buf, int id, const void* value) {
    if (ipl_fail_point("IPL_BufControl")) return 0;
    buffer* found = buffer_of(buf);
    if (found == nullptr) return ipl_fail(IPL_ERR_NOBUFFER);
    if (value == nullptr) return ipl_fail(IPL_ERR_ARGUMENT);
    switch (id) {
    case IPL_BUF_WIDTH:
    case IPL_BUF_HEIGHT:
    case IPL_BUF_SAMPLES:
    // Pitch and pixel addresses were derived from these at allocation, so they stay fixed for the
    // buffer's life.
    case IPL_BUF_PIXELTYPE: return ipl_fail(IPL_ERR_READONLY);
    case IPL_BUF_DEVICE: {
        int32_t* owner = record_word(buf, BASE_REC_DEVICE);
        if (owner == nullptr) return ipl_fail(IPL_ERR_NOBUFFER);
        *owner = *static_cast<const int*>(value);
        return 1;
    }
    case IPL_BUF_PARITY: {
        int parity = *static_cast<const int*>(value);
        if (parity < 0 || parity > 3) return ipl_fail(IPL_ERR_ARGUMENT);
        found->parity = parity;
        return 1;
    }
    default:
        if (id >= IPL_BUF_RED_GAIN && id <= IPL_BUF_DIG_GAIN) {
            double colour = *static_cast<const double*>(value);
            // Refuses NaN and infinities; sign and size are not limited.
            if (!std::isfinite(colour)) return ipl_fail(IPL_ERR_ARGUMENT);
            found->colour[id - IPL_BUF_RED_GAIN] = colour;
            return 1;
        }
        return ipl_fail(IPL_ERR_PROPERTY);
    }
}

int IPL_GetPtr(long buf, int x, int y, int /*z*/, int /*reserved*/, int* pitch,
               unsigned char** pixels) {
    if (ipl_fail_point("IPL_GetPtr")) return 0;
    buffer* found = buffer_of(buf);
    if (found == nullptr) return ipl_fail(IPL_ERR_NOBUFFER);
    if (pitch == nullptr || pixels == nullptr) return ipl_fail(IPL_ERR_ARGUMENT);
    // x and y must name an existing pixel, so the pointer handed out never starts past the image.
    if (x < 0 || y < 0 || x >= found->width || y >= found->height) return ipl_fail(IPL_ERR_SIZE);
    *pitch = found->pitch;
    *pixels = found->pixels + static_cast<size_t>(y) * found->pitch +
              static_cast<size_t>(x) * found->samples;
    ++found->access;
    return 1;
}

int IPL_ReleasePtr(long buf, int /*x*/, int /*y*/, int /*z*/, int /*reserved*/) {
    if (ipl_fail_point("IPL_ReleasePtr")) return 0;
    buffer* found = buffer_of(buf);
    if (found == nullptr) return ipl_fail(IPL_ERR_NOBUFFER);
    // Releases are counted per buffer and may come in any order; one without a matching IPL_GetPtr
    // is refused, which keeps the count from going below 0.
    if (found->access == 0) return ipl_fail(IPL_ERR_ACCESS);
    --found->access;
    return 1;
}

// Allocates zero-filled pixels that the library owns, unlike IPL_BufAlloc2D.
int ipl_sim_alloc_image(long* buf, int width, int height, int pixel_type) {
    if (buf == nullptr) return ipl_fail(IPL_ERR_ARGUMENT);
    if (int code = check_geometry(width, height, pixel_type)) return ipl_fail(code);
    buffer made = shaped_buffer(width, height, pixel_type);
    try {
        made.owned = std::make_shared<std::vector<unsigned char>>(static_cast<size_t>(made.pitch) *
                                                                  static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        // A size beyond what a vector can hold throws length_error instead of bad_alloc; both are
        // reported as out of memory.
        return ipl_fail(IPL_ERR_MEMORY);
    } catch (const std::length_error&) {
        return ipl_fail(IPL_ERR_MEMORY);
    }
    // Moving the buffer into the map moves only the shared pointer, so this address stays good as
    // long as the vector is never resized.
    made.pixels = made.owned->data();
    return register_buffer(std::move(made), buf);
}

// Children count as buffers of their own, also after their parent is freed.
int ipl_sim_buffer_count(void) {
    return static_cast<int>(buffers().size());
}
