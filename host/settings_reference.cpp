// kwhost settings --reference: the settings reference (docs/settings.md), printed from the
// settings list that the device plug-in builds from its setting table.
#include "settings_reference.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cli.h"
#include "plugins.h"
#include "zqs_sim.h"
#include "zqsensor.h"

namespace kwhost {

namespace {

// What a setting reaches and what it does: the two facts that the settings list does not hold.
// Sections, types, ranges and defaults are read from the list itself.
struct setting_doc {
    const char* name;
    const char* reaches; // the sensor driver or imaging library call that takes the value
    const char* does;
};

const setting_doc setting_docs[] = {
    {"EXPOSE", "`set_expose_gain`", "Exposure time in microseconds."},
    {"GAIN", "`set_expose_gain`", "Sensor gain."},
    {"RATIO", "`set_expose_gain`", "Gain ratio, handed over with exposure and gain."},
    {"OFFSET", "`set_offset`", "Sensor offset, used while AUTO_OFFSET is 0."},
    {"AUTO_OFFSET", "`set_offset`",
     "1: the driver chooses the offset (524288 is handed over instead of OFFSET)."},
    {"DAC", "`set_input_threshold`", "Threshold of the sensor's inputs."},
    {"TRIGMOD", "`set_trigger`", "Trigger mode of the image acquisition."},
    {"VIDEOMOD", "`enable_video_out`", "Video output mode, where the camera has a video output."},
    {"QVGA", "`set_window_size`",
     "1: half resolution; a full-sensor window becomes W / 2 by H / 2."},
    {"FLASH", "`set_flash`", "Flash output on (1) or off (0)."},
    {"DATACLIP", "`set_data_clip`", "Clipping of the sensor data on (1) or off (0)."},
    {"LEDS", "`set_leds`", "The camera's LEDs, one bit each."},
    {"DIGIO", "`write_io`", "The digital outputs, one bit each."},
    {"HSPEED_READ_OUT", "`set_sensor_clock`",
     "High-speed read-out of the sensor on (1) or off (0)."},
    {"OVERL_EXPOSE", "`set_expose_mode`",
     "1: overlapping exposure (on sensors other than the line-scan type)."},
    {"FRAME_DELAY", "`set_framedelay`", "Delay before each frame."},
    {"LINE_DELAY", "`set_linedelay`", "Delay before each line."},
    {"SHADCORR", "`set_line_scan_shading`",
     "Shading correction mode of a line-scan sensor, with the reference images SC_WIMG and "
     "SC_BIMG."},
    {"SC_WIMG", "none (read at the open)",
     "PGM file of the white reference image for shading correction."},
    {"SC_BIMG", "none (read at the open)",
     "PGM file of the black reference image for shading correction."},
    {"LTRIGMODE", "`set_linetrigger`", "Line trigger mode of a line-scan sensor."},
    {"LTRIGDIVIDER", "`set_linetrigger`", "Divider of the line trigger."},
    {"SKIP_PIXELS", "`set_skip_pixels`", "Pixel skipping of the line-scan sensor type."},
    {"LTRIG_FAST_INPUT", "`set_linetrigger_fast_input`",
     "Fast line-trigger input of a line-scan sensor (drivers after revision 11013)."},
    {"BINNING_MODE", "`set_window_size`",
     "1: binning; the window is fitted to the binned sensor and handed over in mode 2."},
    {"BINNING_OPT", "`set_binning`", "Binning options, handed over with the binning factors."},
    {"COL_BINNING", "`set_binning`",
     "Column binning; in binning mode the width is at most W / (COL_BINNING + 1)."},
    {"LINE_BINNING", "`set_binning`",
     "Line binning; in binning mode the height is at most H / (LINE_BINNING + 1)."},
    {"ILEFT", "`set_window_size`", "Left edge of the image window."},
    {"ITOP", "`set_window_size`", "Top edge of the image window."},
    {"IWIDTH", "`set_window_size`, `set_usr_buffer_pitch`",
     "Width of the image window; fitted to the sensor, a multiple of 4 and at least 64."},
    {"IHEIGHT", "`set_window_size`", "Height of the image window; fitted to the sensor."},
    {"IPITCH", "`get_buffer_pitch`",
     "Bytes per image line; replaced by the pitch that the driver reports when the settings are "
     "applied."},
    {"BPP", "the snap calls (image record)", "Bits per pixel of the grabbed image."},
    {"BYPP", "none", "Bytes per pixel, kept for the host."},
    {"DISPX", "`set_display_pos`", "Horizontal display position."},
    {"DISPY", "`set_display_pos`", "Vertical display position."},
    {"CAPTX", "`set_capture_pos`", "Horizontal capture position in the driver's image memory."},
    {"CAPTY", "`set_capture_pos`", "Vertical capture position in the driver's image memory."},
    {"TO_SNAP", "`snap_wto`",
     "1: every grab waits at most TOV_SEC and TOV_USEC; otherwise both are set to 0 at the "
     "open."},
    {"TOV_SEC", "`snap_wto`, `w4img`", "Grab time-out, seconds."},
    {"TOV_USEC", "`snap_wto`, `w4img`", "Grab time-out, microseconds."},
    {"PARITY", "`IPL_BufControl` 207", "Bayer parity of a colour image."},
    {"RED_GAIN", "`IPL_BufControl` 200",
     "Red gain of a colour image; white balance writes the value it found."},
    {"RED_OFFSET", "`IPL_BufControl` 201", "Red offset of a colour image."},
    {"GREEN_GAIN", "`IPL_BufControl` 202", "Green gain of a colour image."},
    {"GREEN_OFFSET", "`IPL_BufControl` 203", "Green offset of a colour image."},
    {"BULE_GAIN", "`IPL_BufControl` 204", "Blue gain of a colour image (the key is spelt so)."},
    {"BULE_OFFSET", "`IPL_BufControl` 205", "Blue offset of a colour image (the key is spelt so)."},
    {"DIG_GAIN", "`IPL_BufControl` 206", "Digital gain of a colour image."},
    {"DISP_GGAIN", "none", "Display green gain, kept in the settings only (capability 208)."},
    {"RLE_ENABLE", "`rle_init`",
     "Run-length encoding on (1); the \"rle_enable\" line of /etc/modules.conf overrides it."},
};

const setting_doc* doc_of(const std::string& name) {
    for (const setting_doc& doc : setting_docs)
        if (name == doc.name) return &doc;
    return nullptr;
}

// One setting as the plug-in's list holds it.
struct listed_setting {
    std::string section, name, value, minimum, maximum;
    char type;
    int section_index; // the section's place in the list
};

// The settings list that the plug-in builds for a simulated sensor of columns x rows.
std::vector<listed_setting> list_for_sensor(device_plugin& device, int columns, int rows) {
    zqs_sim_config config;
    zqs_sim_default_config(&config);
    config.width = columns;
    config.height = rows;
    zqs_sim_configure(&config);
    if (init_zqsensor() < 0) device_failure("init_zqsensor", DEV_ERR_DRIVER_INIT);
    device.init_props();
    const int list = *device.props_list;
    auto slot = [&](int id, int which) {
        const char* text = device.get_sprop(list, id, which);
        return std::string(text ? text : "");
    };
    std::vector<listed_setting> settings;
    for (int id = 0; id < PELX_PROPS_COUNT; ++id)
        settings.push_back({slot(id, PROP_SECTION), slot(id, PROP_NAME), slot(id, PROP_VALUE),
                            slot(id, PROP_MIN), slot(id, PROP_MAX),
                            static_cast<char>(device.data_type(list, id)),
                            device.get_path(list, slot(id, PROP_SECTION).c_str())});
    device.free_list(list);
    *device.props_list = -1;
    terminate_zqsensor();
    return settings;
}

// A number as the reference shows it: integers plainly, doubles with at least one decimal.
std::string number(double value, char type) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string shown = text;
    if (type == 'd' && shown.find_first_of(".e") == std::string::npos) shown += ".0";
    return shown;
}

// The sensors the list is built for: a range end that follows the sensor differs between them.
constexpr int base_columns = 1000, base_rows = 500, step = 100;

// A range end as a number, or as a term in W (sensor columns) and H (sensor rows) when it
// follows the sensor: the list is built for a base sensor, one wider and one taller.
std::string bound(const std::string& base, const std::string& wider, const std::string& taller,
                  char type) {
    const double at_base = std::strtod(base.c_str(), nullptr);
    const double per_column = (std::strtod(wider.c_str(), nullptr) - at_base) / step;
    const double per_row = (std::strtod(taller.c_str(), nullptr) - at_base) / step;
    const double constant = at_base - per_column * base_columns - per_row * base_rows;
    std::string text;
    auto add_term = [&](double factor, const char* symbol) {
        if (factor == 0) return;
        if (!text.empty()) text += " + ";
        if (factor != 1) text += number(factor, 'i') + " × ";
        text += symbol;
    };
    add_term(per_column, "W");
    add_term(per_row, "H");
    if (text.empty()) return number(at_base, type);
    if (constant > 0) text += " + " + number(constant, 'i');
    if (constant < 0) text += " − " + number(-constant, 'i');
    return text;
}

const char* type_name(char type) {
    switch (type) {
    case 'i': return "integer";
    case 'x': return "integer, hexadecimal in the file";
    case 'd': return "number";
    case 's': return "text";
    }
    return "unknown";
}

// A default as the settings file writes it.
std::string shown_default(const listed_setting& setting) {
    if (setting.type == 'x') {
        char text[16];
        std::snprintf(text, sizeof text, "0x%lx", std::strtoul(setting.value.c_str(), nullptr, 10));
        return text;
    }
    if (setting.type == 's') return "\"" + setting.value + "\"";
    return number(std::strtod(setting.value.c_str(), nullptr), setting.type);
}

// The rows that a line-scan sensor (one row) counts as: what H stands for on such a sensor,
// read from the first range end that follows the rows alone.
int line_scan_rows(const std::vector<listed_setting>& base,
                   const std::vector<listed_setting>& taller,
                   const std::vector<listed_setting>& line) {
    for (std::size_t i = 0; i < base.size(); ++i) {
        const double at_base = std::strtod(base[i].maximum.c_str(), nullptr);
        const double per_row = (std::strtod(taller[i].maximum.c_str(), nullptr) - at_base) / step;
        if (per_row == 0) continue;
        const double constant = at_base - per_row * base_rows;
        return static_cast<int>((std::strtod(line[i].maximum.c_str(), nullptr) - constant) /
                                per_row);
    }
    return 1;
}

// The same settings for the base sensor, one wider and one taller.
struct sensor_lists {
    std::vector<listed_setting> base, wider, taller;
};

// Every description belongs to a setting of the list, and every setting has one.
void check_descriptions(const std::vector<listed_setting>& settings) {
    for (const setting_doc& doc : setting_docs) {
        bool listed = false;
        for (const listed_setting& setting : settings) listed = listed || setting.name == doc.name;
        if (!listed)
            throw failure(std::string("settings reference: \"") + doc.name +
                          "\" is described but the device has no such setting");
    }
    for (const listed_setting& setting : settings)
        if (doc_of(setting.name) == nullptr)
            throw failure("settings reference: the setting \"" + setting.name +
                          "\" has no description in host/settings_reference.cpp");
}

// One section's table, its settings by identifier (the order of the settings file).
void print_section(const std::string& section, const sensor_lists& lists) {
    std::printf("\n## %s\n\n", section.c_str());
    std::printf("| Key | Id | Type | Range | Default | Reaches | What it does |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (std::size_t id = 0; id < lists.base.size(); ++id) {
        const listed_setting& setting = lists.base[id];
        if (setting.section != section) continue;
        std::string range = "any text";
        if (setting.type != 's')
            range = bound(setting.minimum, lists.wider[id].minimum, lists.taller[id].minimum,
                          setting.type) +
                    " to " +
                    bound(setting.maximum, lists.wider[id].maximum, lists.taller[id].maximum,
                          setting.type);
        const setting_doc* doc = doc_of(setting.name);
        std::printf("| %s | %d | %s | %s | %s | %s | %s |\n", setting.name.c_str(),
                    static_cast<int>(id), type_name(setting.type), range.c_str(),
                    shown_default(setting).c_str(), doc->reaches, doc->does);
    }
}

} // namespace

int print_settings_reference(const context& ctx) {
    auto device = load_device(plugin_dir(ctx.plugin_dir));
    sensor_lists lists;
    lists.base = list_for_sensor(*device, base_columns, base_rows);
    lists.wider = list_for_sensor(*device, base_columns + step, base_rows);
    lists.taller = list_for_sensor(*device, base_columns, base_rows + step);
    const auto line = list_for_sensor(*device, base_columns, 1);
    zqs_sim_reset();
    check_descriptions(lists.base);

    std::printf(
        "# Camera settings\n\n"
        "<!-- Generated by `kwhost settings --reference` from the device plug-in's setting\n"
        "     table; the test settings_reference fails when this file and the table differ. -->\n\n"
        "The camera device keeps %d settings. Each is a key of the settings file (`.ddc`) in its\n"
        "section; the device builds them at every open with the ranges of the sensor in use:\n"
        "W is the sensor's number of columns and H its number of rows (a line-scan sensor, which\n"
        "reports one row, counts as %d rows). A value outside its range is clamped when the file\n"
        "is read or a capability is set, without notice. Defaults are those of a freshly loaded\n"
        "plug-in, stored as they stand (not clamped); a settings file that does not exist is\n"
        "created with them.\n",
        static_cast<int>(lists.base.size()), line_scan_rows(lists.base, lists.taller, line));

    std::map<int, std::string> sections; // by their place in the list
    for (const listed_setting& setting : lists.base)
        sections[setting.section_index] = setting.section;
    for (const auto& section : sections) print_section(section.second, lists);
    return 0;
}

} // namespace kwhost
