// Frame fill of the simulated sensor driver: what a snap writes into the image memory.
#ifndef ZQS_FRAME_H
#define ZQS_FRAME_H

#include <vector>

// Where a capture lands; a capture started with snap_async(-1) fixes it when it starts.
struct zqs_capture {
    int x, y;      // capture position in the image memory
    int window[4]; // left, top, width, height
    int pitch;     // bytes from one line to the next
};

// What the snaps write: the scene when one is set, else the test pattern.
struct zqs_frame_source {
    bool fill = true;          // off: snaps write no pixels
    unsigned frames_taken = 0; // also counted while fill is off
    std::vector<unsigned char> scene;
    int scene_width = 0;
    int scene_height = 0;
};

// Takes one frame into the image memory at `at` and counts it; pixels that would fall outside
// the memory are dropped.
void zqs_take_frame(const zqs_capture& at);

#endif
