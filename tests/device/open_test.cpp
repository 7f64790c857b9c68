// Opening and closing the device: the settings file and its name, the handle and the device
// record, the values carried from one open to the next, and the orderly shutdown.

// Directory entries with 64-bit inode numbers, which a 32-bit target may otherwise refuse.
#define _FILE_OFFSET_BITS 64

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "device_fixture.h"
#include "kw_ipl.h"
#include "special_files.h"
#include "zqsensor.h"

namespace {

using calls = std::vector<std::string>;
using lines = std::vector<std::string>;

class OpenTest : public DeviceTest {
protected:
    void TearDown() override {
        if (dev_props_list >= 0) DEV_Close(HANDLE_BASE);
        DeviceTest::TearDown();
    }

    void write_settings(const std::string& body, const std::string& name = "camera.ddc") {
        write_text_file(path(name), "## test\n\n" + body);
    }

    // DEV_Open with a fresh handle variable: its result, or the code it throws.
    struct outcome {
        int result = -1;
        int thrown = 0;
        long handle = -1;
    };
    outcome open_named(const char* name) {
        zqs_sim_configure(&config);
        outcome out;
        try {
            out.result = DEV_Open(&out.handle, name);
        } catch (int code) {
            out.thrown = code;
        }
        return out;
    }

    // The files of the working folder.
    std::set<std::string> files() const {
        std::set<std::string> names;
        if (DIR* folder = opendir(dir.c_str())) {
            while (dirent* entry = readdir(folder)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.insert(name);
            }
            closedir(folder);
        }
        return names;
    }

    static lines split(const std::string& text) {
        lines result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
};

TEST_F(OpenTest, FirstOpenCreatesTheSettingsFileWithTheDefaults) {
    kw_device__ = 0;
    const long handle = open_device();
    EXPECT_EQ(handle, HANDLE_BASE);
    EXPECT_EQ(kw_device__, 1);

    lines text = split(read_text_file(path("camera.ddc")));
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text[0], "## KALDERO - zqProp file");
    const lines expected = {"",
                            "[GLOBALS]",
                            "EXPOSE=20000",
                            "GAIN=0",
                            "RATIO=0",
                            "OFFSET=0",
                            "AUTO_OFFSET=0",
                            "DAC=10000",
                            "TRIGMOD=1",
                            "VIDEOMOD=0",
                            "QVGA=0",
                            "FLASH=0",
                            "DATACLIP=1",
                            "LEDS=0x0",
                            "DIGIO=0x0",
                            "HSPEED_READ_OUT=1",
                            "OVERL_EXPOSE=0",
                            "FRAME_DELAY=0",
                            "LINE_DELAY=0",
                            "",
                            "[LINESCAN]",
                            "SHADCORR=1",
                            "SC_WIMG=sc_wimg.pgm",
                            "SC_BIMG=sc_bimg.pgm",
                            "LTRIGMODE=0",
                            "LTRIGDIVIDER=1",
                            "SKIP_PIXELS=0",
                            "LTRIG_FAST_INPUT=0",
                            "",
                            "[BINNING]",
                            "BINNING_MODE=0",
                            "BINNING_OPT=0x0",
                            "COL_BINNING=1",
                            "LINE_BINNING=1",
                            "",
                            "[IMAGE]",
                            "ILEFT=0",
                            "ITOP=0",
                            "IWIDTH=640",
                            "IHEIGHT=480",
                            "IPITCH=4096",
                            "BPP=8",
                            "BYPP=1",
                            "",
                            "[CAPTURE]",
                            "DISPX=0",
                            "DISPY=0",
                            "CAPTX=0",
                            "CAPTY=0",
                            "TO_SNAP=0",
                            "TOV_SEC=3",
                            "TOV_USEC=0",
                            "",
                            "[BAYER_MOSAIC]",
                            "PARITY=3",
                            "RED_GAIN=1.000",
                            "RED_OFFSET=0.000",
                            "GREEN_GAIN=1.000",
                            "GREEN_OFFSET=0.000",
                            "BULE_GAIN=1.000",
                            "BULE_OFFSET=0.000",
                            "DIG_GAIN=1.000",
                            "DISP_GGAIN=1.000",
                            "",
                            "[RLE]",
                            "RLE_ENABLE=0"};
    EXPECT_EQ(lines(text.begin() + 2, text.end()), expected);
}

TEST_F(OpenTest, DeviceRecordAfterOpen) {
    const long handle = open_device();
    EXPECT_EQ(glob_dev.handle, handle);
    EXPECT_EQ(glob_dev.inquiry_135, 1);
    EXPECT_EQ(glob_dev.word_12, 1);
    EXPECT_EQ(glob_dev.word_16, 0);
    EXPECT_STREQ(glob_dev.driver_name, "libzqs");
    EXPECT_EQ(glob_dev.inquiry_127, 1);
    EXPECT_EQ(glob_dev.inquiry_134, 1);
    EXPECT_EQ(std::vector<int>(glob_dev.open_window, glob_dev.open_window + 4),
              (std::vector<int>{0, 0, 640, 480}));
    EXPECT_EQ(glob_dev.inquiry_126, -1);
    EXPECT_EQ(glob_dev.caps_count, 0);
    EXPECT_EQ(glob_dev.caps_list, nullptr);
}

TEST_F(OpenTest, ReopenReleasesTheCapabilityListOfTheClosedDevice) {
    long handle = open_device();
    ASSERT_EQ(DEV_GetCapsList(handle), 1);
    ASSERT_EQ(glob_dev.caps_count, 13);
    EXPECT_EQ(DEV_Close(handle), 1);
    EXPECT_NE(glob_dev.caps_list, nullptr); // the close leaves the record alone
    // Clearing the record must not lose the list: the leak checker sees it otherwise.
    handle = open_device();
    EXPECT_EQ(glob_dev.caps_list, nullptr);
    EXPECT_EQ(glob_dev.caps_count, 0);
}

TEST_F(OpenTest, ReopenAfterCloseStartsFromTheValuesLastInUse) {
    write_settings("[GLOBALS]\nEXPOSE=5000\n[IMAGE]\nIWIDTH=320\n");
    long handle = open_device();
    EXPECT_EQ(dev.values.EXPOSE, 5000);
    EXPECT_EQ(DEV_Close(handle), 1);

    // A new settings file is created from the values in force at the close.
    handle = open_device("other.ddc");
    const std::string created = read_text_file(path("other.ddc"));
    EXPECT_NE(created.find("\nEXPOSE=5000\n"), std::string::npos);
    EXPECT_NE(created.find("\nIWIDTH=320\n"), std::string::npos);
    EXPECT_EQ(std::vector<int>(glob_dev.open_window, glob_dev.open_window + 4),
              (std::vector<int>{0, 0, 320, 480}));
    EXPECT_STREQ(zqs_sim_last_call("set_expose_gain"), "set_expose_gain(5000,0,0)");
}

TEST_F(OpenTest, TimeOutsOnlyWithSnapTimeOut) {
    struct row {
        const char* settings;
        int sec, usec;
    };
    const row rows[] = {
        {"[CAPTURE]\nTO_SNAP=0\nTOV_SEC=10\nTOV_USEC=500\n", 0, 0},
        {"[CAPTURE]\nTOV_SEC=10\nTOV_USEC=500\n", 0, 0},
        {"[CAPTURE]\nTO_SNAP=1\nTOV_SEC=10\nTOV_USEC=500\n", 10, 500},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.settings);
        TearDown();
        SetUp();
        write_settings(r.settings);
        open_device();
        EXPECT_EQ(dev.values.TOV_SEC, r.sec);
        EXPECT_EQ(dev.values.TOV_USEC, r.usec);
    }
}

TEST_F(OpenTest, SettingsFileNameRules) {
    struct row {
        std::string name;
        int result;
        std::string stored; // dev.file.path, and the file that is created
    };
    const std::string longest = std::string(1019, 'a') + ".ddc"; // 1023 characters
    const row rows[] = {
        {"Camera.DDC", 1, "Camera.DDC"},
        {"camera.ddcx", 1, "camera.ddc"},
        {"cam.DdC.ddc", 1, "cam.DdC"},
        {"camera.txt", 0, ""},
        {longest, 1, longest},
        {"b" + longest, 0, ""},
        {std::string(2000, 'a') + ".ddc", 0, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name.substr(0, 20));
        TearDown();
        SetUp();
        IPL_SetErrorCode(0);
        const outcome out = open_named(r.name.c_str());
        EXPECT_EQ(out.thrown, 0);
        EXPECT_EQ(out.result, r.result);
        EXPECT_EQ(out.handle, HANDLE_BASE);
        EXPECT_EQ(std::string(dev.file.path), r.stored);
        if (r.result == 0) {
            EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_SETTINGS_NAME);
            EXPECT_EQ(glob_dev.handle, HANDLE_BASE);
            EXPECT_GE(dev_props_list, 0); // the settings list stays as built
            // A refused name gets no file, neither now nor at the close.
            EXPECT_EQ(DEV_Close(out.handle), 1);
            EXPECT_TRUE(files().empty());
        } else if (r.stored.size() < 256) {
            EXPECT_EQ(files(), std::set<std::string>{r.stored});
        }
    }
}

TEST_F(OpenTest, EmptyNameThrowsAfterTheHandleIsStored) {
    for (const char* name : {"", static_cast<const char*>(nullptr)}) {
        TearDown();
        SetUp();
        const outcome out = open_named(name);
        EXPECT_EQ(out.thrown, DEV_ERR_SETTINGS_NAME);
        EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_SETTINGS_NAME);
        EXPECT_EQ(out.handle, HANDLE_BASE);
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(OpenTest, SensorStartUpFailures) {
    struct row {
        const char* call;
        int code;
    };
    for (const row& r :
         {row{"init_zqsensor", DEV_ERR_DRIVER_INIT}, row{"get_handle", DEV_ERR_HANDLE}}) {
        SCOPED_TRACE(r.call);
        TearDown();
        SetUp();
        zqs_sim_fail(r.call, -1, 1);
        const outcome out = open_named("camera.ddc");
        EXPECT_EQ(out.thrown, r.code);
        EXPECT_EQ(IPL_GetErrorCode2(), r.code);
        EXPECT_EQ(out.handle, -1);
        EXPECT_EQ(zqs_sim_last_call("set_window_size"), nullptr);
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(OpenTest, OpenWithAHandleOnlyReappliesTheSettings) {
    write_settings("[GLOBALS]\nGAIN=7\n");
    long handle = open_device();
    write_settings("[GLOBALS]\nGAIN=9\n");
    zqs_sim_journal_clear();
    EXPECT_EQ(DEV_Open(&handle, "camera.ddc"), 1);
    EXPECT_EQ(handle, HANDLE_BASE);
    const calls journal = driver_settings_journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), "set_window_size(0,[0,0,640,480])");
    EXPECT_STREQ(zqs_sim_last_call("set_expose_gain"), "set_expose_gain(20000,7,0)");
}

TEST_F(OpenTest, SettingsFileWithAnUnknownKeyKeepsTheKeysBeforeIt) {
    const std::string damaged = "## test\n\n[GLOBALS]\nEXPOSE=100\nBOGUS=1\nGAIN=9\n";
    write_text_file(path("camera.ddc"), damaged);
    open_device();
    EXPECT_EQ(dev.values.EXPOSE, 100);
    EXPECT_EQ(dev.values.GAIN, 0);
    EXPECT_EQ(read_text_file(path("camera.ddc")), damaged); // not rewritten at open

    // The close writes the values in force; the text that could not be read stays beside it.
    DEV_Close(HANDLE_BASE);
    EXPECT_NE(read_text_file(path("camera.ddc")), damaged);
    EXPECT_EQ(read_text_file(path("camera.ddc.bak")), damaged);
}

TEST_F(OpenTest, SettingsFileThatCannotBeCopiedIsNotRewrittenAtClose) {
    const std::string damaged = "## test\n\n[GLOBALS]\nEXPOSE=100\nBOGUS=1\nGAIN=9\n";
    write_text_file(path("camera.ddc"), damaged);
    // A folder under the copy's name: no copy can be made, as in a read-only folder.
    ASSERT_EQ(mkdir(path("camera.ddc.bak").c_str(), 0755), 0);
    write_text_file(path("camera.ddc.bak/keep"), "x");
    open_device();
    EXPECT_EQ(dev.values.EXPOSE, 100);
    DEV_Close(HANDLE_BASE);
    EXPECT_EQ(read_text_file(path("camera.ddc")), damaged);

    // The next open of a file that reads whole saves again.
    write_text_file(path("camera.ddc"), "## test\n\n[GLOBALS]\nEXPOSE=100\n");
    open_device();
    DEV_Close(HANDLE_BASE);
    EXPECT_NE(read_text_file(path("camera.ddc")).find("GAIN="), std::string::npos);
    std::remove(path("camera.ddc.bak/keep").c_str());
    rmdir(path("camera.ddc.bak").c_str());
}

TEST_F(OpenTest, SettingsFileThatReadsWholeLeavesNoCopy) {
    write_text_file(path("camera.ddc"), "## test\n\n[GLOBALS]\nEXPOSE=100\n");
    open_device();
    DEV_Close(HANDLE_BASE);
    EXPECT_EQ(access(path("camera.ddc.bak").c_str(), F_OK), -1);
}

TEST_F(OpenTest, LineScanReferencesAreHandedOverWhenTheSettingsFileExists) {
    const std::string line = "P5\n# reference\n1024 1\n255\n" + std::string(1024, '\x80');
    for (bool settings_file : {true, false}) {
        SCOPED_TRACE(settings_file);
        TearDown();
        SetUp();
        config.width = 1024;
        config.height = 1;
        config.sensor_type = ZQS_TYPE_LINESCAN;
        write_text_file(path("sc_wimg.pgm"), line);
        write_text_file(path("sc_bimg.pgm"), line);
        if (settings_file) write_settings("[LINESCAN]\nSHADCORR=2\n");
        open_device();
        if (settings_file)
            EXPECT_STREQ(zqs_sim_last_call("set_line_scan_shading"),
                         "set_line_scan_shading(2,ptr,ptr,-1,1024,1024,1)");
        else
            EXPECT_EQ(zqs_sim_last_call("set_line_scan_shading"), nullptr);
    }
}

TEST_F(OpenTest, CloseBelowTheHandleBaseOnlyMarksTheCall) {
    open_device();
    const std::string before = read_text_file(path("camera.ddc"));
    int gain = 42;
    ASSERT_GE(dev_set_val(dev_props_list, PELX_GAIN, &gain), 0);
    zqs_sim_journal_clear();
    kw_device__ = 0;
    EXPECT_EQ(DEV_Close(HANDLE_BASE - 1), 1);
    EXPECT_EQ(DEV_Close(0), 1);
    EXPECT_EQ(kw_device__, 1);
    EXPECT_TRUE(driver_journal().empty());
    EXPECT_EQ(read_text_file(path("camera.ddc")), before);
    EXPECT_TRUE(zqs_sim_initialised());
    EXPECT_GE(dev_props_list, 0);
}

TEST_F(OpenTest, CloseShutsDownAndWritesTheSettingsBack) {
    const long handle = open_device();
    int gain = 42;
    ASSERT_GE(dev_set_val(dev_props_list, PELX_GAIN, &gain), 0);
    zqs_sim_journal_clear();
    EXPECT_EQ(DEV_Close(handle), 1);
    EXPECT_EQ(driver_journal(), (calls{"write_io(0)", "terminate_zqsensor()"}));
    EXPECT_FALSE(zqs_sim_initialised());
    EXPECT_EQ(dev_props_list, -1);
    EXPECT_EQ(dev.list.section_count, 0);
    EXPECT_FALSE(dev.grab.bufs_ready);
    EXPECT_FALSE(dev.grab.capt_running);
    EXPECT_EQ(dev.shading.white, nullptr);
    EXPECT_EQ(dev.shading.black, nullptr);
    EXPECT_EQ(glob_dev.handle, handle); // the record stays as the open left it
    const std::string written = read_text_file(path("camera.ddc"));
    EXPECT_NE(written.find("\nGAIN=42\n"), std::string::npos);

    // With the list gone, a second close leaves the file as the first one wrote it.
    EXPECT_EQ(DEV_Close(handle), 1);
    EXPECT_EQ(read_text_file(path("camera.ddc")), written);
}

// A settings name that is no regular file (a link to a device, a FIFO, a device node) is
// neither read nor replaced: the open goes on at once with the values in use, nothing is
// copied from it, and the close leaves it as it was.
TEST_F(OpenTest, SettingsNameThatIsNoRegularFileIsLeftAlone) {
    ASSERT_EQ(symlink("/dev/zero", path("zero.ddc").c_str()), 0);
    ASSERT_EQ(symlink("/dev/urandom", path("random.ddc").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", path("null.ddc").c_str()), 0);
    ASSERT_EQ(mkfifo(path("fifo.ddc").c_str(), 0666), 0);
    ASSERT_EQ(mkdir(path("folder.ddc").c_str(), 0755), 0);
    const std::set<std::string> before = files();
    for (const char* name : {"zero.ddc", "random.ddc", "null.ddc", "fifo.ddc", "folder.ddc"}) {
        SCOPED_TRACE(name);
        // Values that a read from the name would have replaced with the file's defaults.
        dev.values.EXPOSE = 1234;
        EXPECT_EQ(open_device(name), HANDLE_BASE);
        EXPECT_EQ(dev.values.EXPOSE, 1234);
        DEV_Close(HANDLE_BASE);
        EXPECT_EQ(files(), before);
    }
    expect_planted_files_intact(dir);
}

// The copy of a file that does not read whole never follows a link planted under its name.
TEST_F(OpenTest, BackupDoesNotFollowAPlantedLink) {
    const std::string damaged = "## test\n\n[GLOBALS]\nEXPOSE=100\nBOGUS=1\n";
    write_text_file(path("camera.ddc"), damaged);
    write_text_file(path("victim"), "keep\n");
    ASSERT_EQ(symlink("victim", path("camera.ddc.bak").c_str()), 0);
    open_device();
    DEV_Close(HANDLE_BASE);
    EXPECT_EQ(read_text_file(path("victim")), "keep\n");
    struct stat st;
    ASSERT_EQ(lstat(path("camera.ddc.bak").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_text_file(path("camera.ddc.bak")), damaged);
}

// A text value that the settings file could not carry is refused by the device's setter, and
// every setting survives the next close and open.
TEST_F(OpenTest, TextThatTheFileCannotCarryIsRefusedAndNothingIsLost) {
    open_device();
    int width = 320;
    ASSERT_EQ(dev_set_val(dev_props_list, PELX_IWIDTH, &width), 0);
    double gain = 2.5;
    ASSERT_EQ(dev_set_val(dev_props_list, PELX_RED_GAIN, &gain), 0);
    for (const std::string& text : {std::string("b.pgm\nX=1"), std::string(300, 'b')}) {
        const char* value = text.c_str();
        EXPECT_EQ(dev_set_val(dev_props_list, PELX_SC_BIMG, &value), -4);
    }
    DEV_Close(HANDLE_BASE);
    dev.image.width = 640;
    dev.values.RED_GAIN = 1.0;
    std::strcpy(dev.values.SC_BIMG, "other.pgm");
    open_device();
    EXPECT_EQ(dev.image.width, 320);
    EXPECT_EQ(dev.values.RED_GAIN, 2.5);
    EXPECT_STREQ(dev.values.SC_BIMG, "sc_bimg.pgm");
    EXPECT_EQ(access(path("camera.ddc.bak").c_str(), F_OK), -1); // the file read whole
}

TEST_F(OpenTest, NullHandleIsRefusedLikeABadName) {
    zqs_sim_configure(&config);
    zqs_sim_journal_clear();
    int thrown = 0;
    try {
        DEV_Open(nullptr, "x.ddc");
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, DEV_ERR_SETTINGS_NAME);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_SETTINGS_NAME);
    EXPECT_EQ(dev_props_list, -1);
    EXPECT_EQ(driver_journal(), std::vector<std::string>{}); // the sensor was not started
    EXPECT_EQ(access(path("x.ddc").c_str(), F_OK), -1);
}

} // namespace
