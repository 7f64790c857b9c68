// Frame fill of the simulated sensor driver: the test pattern, the scene and the frame counter.
#include "zqs_frame.h"
#include "zqs_sim.h"
#include "zqs_state.h"

namespace {

// The pixel that frame `frame` shows at column x, row y of its window.
unsigned char pattern_pixel(int x, int y, unsigned frame, bool colour) {
    unsigned value = (static_cast<unsigned>(x) + static_cast<unsigned>(y) + frame) & 255u;
    if (!colour) return static_cast<unsigned char>(value);
    // Bayer mosaic, red at even rows and columns: red weak, blue medium, green full, so that a
    // grey-world balance has something to correct.
    bool even_row = (y & 1) == 0;
    bool even_column = (x & 1) == 0;
    if (even_row && even_column) return static_cast<unsigned char>(value / 2);
    if (!even_row && !even_column) return static_cast<unsigned char>(value * 3 / 4);
    return static_cast<unsigned char>(value);
}

// The scene's pixel at column x, row y of the window: the scene tiles the window.
unsigned char scene_pixel(const zqs_frame_source& source, int x, int y) {
    size_t row = static_cast<size_t>(y % source.scene_height);
    size_t column = static_cast<size_t>(x % source.scene_width);
    return source.scene[row * static_cast<size_t>(source.scene_width) + column];
}

} // namespace

void zqs_take_frame(const zqs_capture& at) {
    zqs_state& state = zqs_sim_state();
    zqs_frame_source& source = state.frames;
    unsigned frame = source.frames_taken++;
    if (!source.fill || !state.memory) return;
    bool colour = zqs_config_in_force().colour == 1;
    int width = at.window[2];
    int height = at.window[3];
    for (int row = 0; row < height; ++row) {
        long long line = (static_cast<long long>(at.y) + row) * at.pitch + at.x;
        for (int column = 0; column < width; ++column) {
            long long offset = line + column;
            if (at.x + column < 0 || offset < 0 || offset >= state.memory_size) continue;
            state.memory[static_cast<size_t>(offset)] =
                source.scene.empty() ? pattern_pixel(column, row, frame, colour)
                                     : scene_pixel(source, column, row);
        }
    }
}

extern "C" {

void zqs_sim_set_scene(const unsigned char* pixels, int width, int height) {
    zqs_frame_source& source = zqs_sim_state().frames;
    if (!pixels || width < 1 || height < 1) {
        source.scene.clear();
        source.scene_width = source.scene_height = 0;
        return;
    }
    source.scene.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    source.scene_width = width;
    source.scene_height = height;
}

void zqs_sim_set_frame_fill(int on) {
    zqs_sim_state().frames.fill = on != 0;
}

unsigned zqs_sim_frame_counter(void) {
    return zqs_sim_state().frames.frames_taken;
}

} // extern "C"
