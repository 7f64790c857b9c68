// Device benchmarks: the cost of a grab at two image sizes (the plug-in only wraps the
// driver's memory, so the size should not matter) and of the settings round trip.
#include "dev_state.h"
#include "ipl_sim.h"
#include "kw_device.h"
#include "kw_property.h"
#include "report.h"
#include "zqs_sim.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace bench {

namespace {

// The journal of the simulated driver grows with every call; clearing it now and then keeps
// its cost out of the figures.
constexpr int JOURNAL_CLEAR_EVERY = 64;

// A settings file that sets the image window to the whole sensor.
void write_settings(const std::string& path, int width, int height) {
    std::ofstream out(path, std::ios::trunc);
    out << "## KALDERO - zqProp file\n## benchmark\n\n[IMAGE]\nILEFT=0\nITOP=0\nIWIDTH=" << width
        << "\nIHEIGHT=" << height << "\nIPITCH=" << width << "\n";
}

// Fresh simulator (frame fill off) and imaging library, sensor of width x height, device
// opened on `settings`; -1 when the open failed.
long open_device(int width, int height, const std::string& settings) {
    zqs_sim_reset();
    ipl_sim_reset();
    zqs_sim_set_frame_fill(0);
    zqs_sim_config config;
    zqs_sim_default_config(&config);
    config.width = width;
    config.height = height;
    zqs_sim_configure(&config);
    long handle = -1;
    try {
        if (DEV_Open(&handle, settings.c_str()) != 1) return -1;
    } catch (int code) {
        std::fprintf(stderr, "DEV_Open threw %d\n", code);
        return -1;
    }
    zqs_sim_journal_clear();
    return handle;
}

void grab(benchmark::State& state, int size_x, int size_y, bool double_buffered) {
    const std::string settings = "grab_" + std::to_string(size_x) + ".ddc";
    write_settings(settings, size_x, size_y);
    const long handle = open_device(size_x, size_y, settings);
    if (handle < 0) {
        state.SkipWithError("DEV_Open failed");
        return;
    }
    int window[4] = {0, 0, 0, 0};
    zqs_sim_last_window(window);
    if (window[2] != size_x || window[3] != size_y) {
        state.SkipWithError("the window is not the whole sensor");
        DEV_Close(handle);
        return;
    }
    const int mode = double_buffered ? 1 : 0;
    DEV_Control(static_cast<int>(handle), 150, &mode);
    long buf = -1;
    bool ok = DEV_Grab(handle, &buf) == 1; // the first grab makes the buffers
    int calls = 0;
    for (auto _ : state) {
        if (!ok) break;
        ok = DEV_Grab(handle, &buf) == 1;
        if (++calls % JOURNAL_CLEAR_EVERY == 0) zqs_sim_journal_clear();
    }
    if (!ok) state.SkipWithError("DEV_Grab failed");
    DEV_Close(handle);
    ipl_sim_reset(); // the host's buffer
    count_items(state, 1);
}

// A complete settings file for a 640 x 480 sensor, as the device writes it when it closes.
bool prepare_settings(const std::string& settings) {
    write_settings(settings, 640, 480);
    const long handle = open_device(640, 480, settings);
    if (handle < 0) return false;
    DEV_Close(handle);
    return true;
}

void open_close(benchmark::State& state) {
    const std::string settings = "open_close.ddc";
    if (!prepare_settings(settings)) {
        state.SkipWithError("DEV_Open failed");
        return;
    }
    bool ok = true;
    for (auto _ : state) {
        long handle = -1;
        try {
            ok = DEV_Open(&handle, settings.c_str()) == 1;
        } catch (int) {
            ok = false;
        }
        DEV_Close(handle);
        zqs_sim_journal_clear();
        if (!ok) break;
    }
    if (!ok) state.SkipWithError("DEV_Open failed");
    count_items(state, 1);
}

// The settings file alone, on the device's own settings list.
void settings_file(benchmark::State& state, bool read, bool write) {
    const std::string settings = "settings_file.ddc";
    const long handle = prepare_settings(settings) ? open_device(640, 480, settings) : -1;
    if (handle < 0) {
        state.SkipWithError("DEV_Open failed");
        return;
    }
    bool ok = true;
    for (auto _ : state) {
        if (read) ok = ok && prop_read_from_file(dev_props_list, settings.c_str(), 0) >= 0;
        if (write) ok = ok && prop_write_to_file(dev_props_list, settings.c_str(), 0) == 0;
    }
    if (!ok) state.SkipWithError("the settings file was not read or written");
    DEV_Close(handle);
    count_items(state, 1);
}

} // namespace

void register_device_benchmarks() {
    for (bool double_buffered : {false, true}) {
        const std::string mode = double_buffered ? "double_buffered" : "snap_and_wait";
        for (int size : {640, 4096}) {
            const int rows = size == 640 ? 480 : size;
            const std::string name =
                "grab/" + mode + "/" + std::to_string(size) + "x" + std::to_string(rows);
            least_of_repetitions(
                benchmark::RegisterBenchmark(name.c_str(), grab, size, rows, double_buffered))
                ->MinTime(0.1);
        }
    }
    // The settings benchmarks wait for the file system too: their figures are wall-clock time.
    least_of_repetitions(benchmark::RegisterBenchmark("settings/open_close", open_close))
        ->MinTime(0.1)
        ->UseRealTime();
    least_of_repetitions(
        benchmark::RegisterBenchmark("settings/read_write", settings_file, true, true))
        ->MinTime(0.1)
        ->UseRealTime();
    least_of_repetitions(benchmark::RegisterBenchmark("settings/read", settings_file, true, false))
        ->MinTime(0.1)
        ->UseRealTime();
    least_of_repetitions(benchmark::RegisterBenchmark("settings/write", settings_file, false, true))
        ->MinTime(0.1)
        ->UseRealTime();
}

} // namespace bench
