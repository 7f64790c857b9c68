// Test fixture for the device plug-in: a fresh simulated sensor and imaging library, and a
// temporary working folder for settings files and reference images.
#ifndef DEVICE_FIXTURE_H
#define DEVICE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "dev_state.h"
#include "device_reset.h"
#include "ipl_sim.h"
#include "kw_device.h"
#include "seams.h"
#include "zqs_sim.h"

// The driver's journal since the last clear, one text per call.
inline std::vector<std::string> driver_journal() {
    std::vector<std::string> calls;
    for (int i = 0; i < zqs_sim_journal_size(); ++i) calls.push_back(zqs_sim_journal_entry(i));
    return calls;
}

// The journal without the calls that only ask the driver something (get_info, GetSensorType,
// get_buffer_pitch, get_buffer_ptr, get_window_size, get_handle, video_out_available).
inline std::vector<std::string> driver_settings_journal() {
    static const char* const queries[] = {
        "get_info(",        "GetSensorType(", "get_buffer_pitch(",   "get_buffer_ptr(",
        "get_window_size(", "get_handle(",    "video_out_available("};
    std::vector<std::string> calls;
    for (const std::string& call : driver_journal()) {
        bool query = false;
        for (const char* prefix : queries) query = query || call.rfind(prefix, 0) == 0;
        if (!query) calls.push_back(call);
    }
    return calls;
}

inline std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_text_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_device_state();
        zqs_sim_reset();
        ipl_sim_reset();
        zqs_sim_default_config(&config);
        char pattern[] = "/tmp/kwdev-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous_dir = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        modules_conf = path("modules.conf"); // absent unless a test writes it
        kw_test::set_modules_conf(modules_conf);
        kw_test::clear_exit_trace();
        kw_test::clear_syslog();
    }

    void TearDown() override {
        if (!previous_dir.empty()) {
            EXPECT_EQ(chdir(previous_dir.c_str()), 0);
        }
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Configures the simulator with `config` and opens the device; returns the handle.
    long open_device(const std::string& settings = "camera.ddc") {
        zqs_sim_configure(&config);
        long handle = -1;
        int result = 0;
        try {
            result = DEV_Open(&handle, settings.c_str());
        } catch (int code) {
            ADD_FAILURE() << "DEV_Open threw " << code;
        }
        EXPECT_EQ(result, 1);
        return handle;
    }

    zqs_sim_config config;
    std::string dir;
    std::string previous_dir;
    std::string modules_conf;
};

#endif
