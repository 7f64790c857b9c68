// Opening and closing the device: sensor start-up, the settings list and its ".ddc" settings
// file, the device handle and record, and the orderly shutdown that writes the settings back.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "dev_state.h"
#include "kw_ipl.h"
#include "prop_io.h"
#include "zqsensor.h"

namespace {

const char extension[] = ".ddc";

// The device record as the host reads it after an open.
void fill_device_record(long handle) {
    // A capability list left from an earlier open describes a device that has been closed:
    // release it rather than lose the only pointer to it.
    if (glob_dev.caps_list != nullptr) FreeList(glob_dev.caps_list, glob_dev.caps_count);
    glob_dev.caps_list = nullptr;
    glob_dev.caps_count = 0;

    glob_dev.handle = static_cast<int32_t>(handle);
    glob_dev.inquiry_135 = 1;
    glob_dev.word_12 = 1;
    glob_dev.word_16 = 0;
    glob_dev.driver_name = "libzqs";
    glob_dev.inquiry_127 = 1;
    glob_dev.inquiry_134 = 1;
    glob_dev.open_window[0] = dev.image.left;
    glob_dev.open_window[1] = dev.image.top;
    glob_dev.open_window[2] = dev.image.width;
    glob_dev.open_window[3] = dev.image.height;
    glob_dev.inquiry_126 = -1;
}

// Stores in dev.file.path the name up to and including its first ".ddc", found in any case.
// 1 when stored; 0 with -603 recorded when the name holds no ".ddc" or the part up to it does
// not fit; -619 thrown when there is no memory for the search.
int take_settings_path(const char* name) {
    const std::size_t length = std::strlen(name);
    char* lower = static_cast<char*>(std::malloc(length + 1));
    if (lower == nullptr) dev_fail(DEV_ERR_MEMORY);
    for (std::size_t i = 0; i <= length; ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    const char* found = std::strstr(lower, extension);
    const std::size_t end = found != nullptr ? (found - lower) + (sizeof extension - 1) : 0;
    std::free(lower);
    if (found == nullptr || end >= sizeof dev.file.path) {
        IPL_SetErrorCode(DEV_ERR_SETTINGS_NAME);
        return 0;
    }
    std::memcpy(dev.file.path, name, end);
    dev.file.path[end] = '\0';
    return 1;
}

// Reads the settings file into the list and takes its values, or creates the file from the
// values in use when there is none.  A file that is there but cannot be read (its mode, an
// I/O error, a lock held past the wait, anything but a regular file under the name, a link
// planted by another user) is neither read nor replaced: the close leaves it as it is.
void load_settings_file() {
    dev.file.kept = false;
    prop_locked_file file;
    if (!file.open(dev.file.path, false)) {
        if (file.absent())
            prop_write_to_file(dev_props_list, dev.file.path, 0);
        else
            dev.file.kept = true;
        return;
    }
    std::FILE* stream = file.stream();
    if (stream == nullptr) {
        dev.file.kept = true;
        return;
    }
    const int read = read_file(dev_props_list, stream, 0);
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    // A file that does not read whole (a misspelt key ends the reading; the keys after it are
    // not applied) is replaced by the values in force when the device closes.  Its text is kept
    // beside it as "<name>.bak", with its mode, owner and group, so that nothing the user wrote
    // is lost; where no copy can be made (a read-only folder), the close leaves the file itself
    // as it is.  A read that failed part-way is a file that cannot be read.
    if (failed)
        dev.file.kept = true;
    else if (read < 0)
        dev.file.kept = !file.copy_to(std::string(dev.file.path) + ".bak");
    dev_copy_values();
    initRLE();
    if (dev_load_shading_images() >= 0) dev_set_line_scan_shading();
}

void release_settings_list() {
    prop_free_prop_list(dev_props_list);
    dev_props_list = -1;
    std::memset(dev.list.sections, 0, sizeof dev.list.sections);
    dev.list.section_count = 0;
}

} // namespace

int DEV_Open(long* handle, const char* settings_file) {
    kw_device__ = 1;
    // No variable to hand the device to: refused like a bad name, before anything starts.
    if (handle == nullptr) dev_fail(DEV_ERR_SETTINGS_NAME);
    if (*handle != -1) return dev_apply_settings();

    if (init_zqsensor() < 0) dev_fail(DEV_ERR_DRIVER_INIT);
    const int sensor = get_handle(0);
    if (sensor < 0) dev_fail(DEV_ERR_HANDLE);

    // An open without a close in between must not leave the earlier list behind.
    if (dev_props_list >= 0) release_settings_list();
    dev_init_props();

    // The time-out and the reference image names start from their defaults at every open.
    for (PELX_PROPS_ID id : {PELX_TOV_SEC, PELX_TOV_USEC, PELX_SC_WIMG, PELX_SC_BIMG})
        dev_take_default(id);

    *handle = sensor + HANDLE_BASE;
    fill_device_record(*handle);

    std::memset(dev.file.path, 0, sizeof dev.file.path);
    if (settings_file == nullptr || settings_file[0] == '\0') dev_fail(DEV_ERR_SETTINGS_NAME);
    if (take_settings_path(settings_file) == 0) return 0;

    load_settings_file();

    if (dev.values.TO_SNAP != 1) {
        dev.values.TOV_SEC = 0;
        dev.values.TOV_USEC = 0;
    }
    return dev_apply_settings();
}

int DEV_Close(long handle) {
    kw_device__ = 1;
    if (handle < HANDLE_BASE) return 1;

    write_io(0);
    terminate_zqsensor();

    // Closing never fails: whatever the buffer release reports, the settings still get saved.
    try {
        dev_freeDevBufs();
    } catch (...) {}
    dev.grab.bufs_ready = false;
    dev.grab.capt_running = false;

    std::free(dev.shading.black);
    dev.shading.black = nullptr;
    std::free(dev.shading.white);
    dev.shading.white = nullptr;

    // After a close there is no list any more: a second close must not overwrite the file
    // with an empty one.  An open that refused the name left no file to write to, and a file
    // that neither read whole nor could be copied is kept as the user wrote it.
    if (dev_props_list >= 0) {
        if (dev.file.path[0] != '\0' && !dev.file.kept)
            prop_write_to_file(dev_props_list, dev.file.path, 0);
        release_settings_list();
    }
    return 1;
}
