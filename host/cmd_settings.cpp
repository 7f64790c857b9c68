// kwhost settings: a settings file seen and changed through the device plug-in's own
// settings list, so that names, types, ranges and clamping are the device's.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "cli.h"
#include "commands.h"
#include "plugins.h"
#include "settings_reference.h"
#include "zqsensor.h"

namespace kwhost {

namespace {

// The device's settings list, built with the ranges of the (simulated) sensor, and the
// sensor driver started for it; both released when this goes.
class settings_list {
public:
    explicit settings_list(device_plugin& device) : device_(device) {
        if (init_zqsensor() < 0) device_failure("init_zqsensor", -600);
        device_.init_props();
        list_ = *device_.props_list;
    }
    ~settings_list() {
        device_.free_list(list_);
        *device_.props_list = -1;
        terminate_zqsensor();
    }
    settings_list(const settings_list&) = delete;
    settings_list& operator=(const settings_list&) = delete;

    int list() const { return list_; }
    std::string slot(int index, int slot) const {
        const char* text = device_.get_sprop(list_, index, slot);
        return text ? text : "";
    }
    char type(int index) const {
        int t = device_.data_type(list_, index);
        return t > 0 ? static_cast<char>(t) : '?';
    }
    // "VALUE" as the settings file shows it.
    std::string shown_value(int index) const {
        std::string value = slot(index, PROP_VALUE);
        char t = type(index);
        if (t == 'x') {
            char text[16];
            std::snprintf(text, sizeof text, "0x%lx", std::strtoul(value.c_str(), nullptr, 10));
            return text;
        }
        if (t == 'd') {
            char text[64];
            std::snprintf(text, sizeof text, "%.3f", std::strtod(value.c_str(), nullptr));
            return text;
        }
        return value;
    }
    std::string range(int index) const {
        char t = type(index);
        if (t == 's') return "text";
        std::string min = slot(index, PROP_MIN), max = slot(index, PROP_MAX);
        if (t == 'd') {
            char text[80];
            std::snprintf(text, sizeof text, "%g..%g", std::strtod(min.c_str(), nullptr),
                          std::strtod(max.c_str(), nullptr));
            return text;
        }
        return min + ".." + max;
    }

private:
    device_plugin& device_;
    int list_ = -1;
};

bool readable(const std::string& path) {
    return std::ifstream(path).good();
}

// The first key line of the file that the list does not hold ("" when every key is known).
std::string first_unknown_key(const settings_list& settings, device_plugin& device,
                              const std::string& path, int& line_number) {
    std::ifstream in(path);
    std::string line;
    line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (line.empty() || line[0] == '#' || line[0] == ' ' || line[0] == '\t' || line[0] == '[')
            continue;
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        if (device.find_prop(settings.list(), key.c_str()) < 0) return key;
    }
    return "";
}

bool has_ddc(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(".ddc") != std::string::npos;
}

} // namespace

int cmd_settings(const args_t& args, const context& ctx) {
    if (args.size() == 1 && args[0] == "--reference") return print_settings_reference(ctx);
    parsed_args a = parse_args(args, {});
    if (a.positional.empty()) throw usage_error("settings needs a settings file F.ddc");
    const std::string path = a.positional[0];
    if (!has_ddc(path)) device_failure("settings file " + path, -603);
    const std::vector<std::string> keys(a.positional.begin() + 1, a.positional.end());
    bool changing = false;
    for (const std::string& k : keys) changing = changing || k.find('=') != std::string::npos;

    auto device = load_device(plugin_dir(ctx.plugin_dir));
    settings_list settings(*device);
    const int list = settings.list();
    if (readable(path)) {
        int result = device->read_from_file(list, path.c_str(), 0);
        if (result < 0) {
            int line = 0;
            std::string key = first_unknown_key(settings, *device, path, line);
            if (!key.empty())
                throw failure(path + ": unknown key \"" + printable(key) + "\" on line " +
                              std::to_string(line) +
                              "; the device stops reading there, so nothing was changed");
            throw failure(path + ": holds no settings (property store result " +
                          std::to_string(result) + ")");
        }
    } else if (!changing) {
        throw failure(path + ": no such settings file (a change KEY=VALUE creates it)");
    }

    // Every key is checked before anything is changed.
    struct request {
        int index;
        std::string key, value;
        bool set;
        bool clamped = false; // the stored value is not the one asked for
    };
    std::vector<request> requests;
    for (const std::string& k : keys) {
        std::size_t equals = k.find('=');
        request r{-1, k.substr(0, equals), equals == std::string::npos ? "" : k.substr(equals + 1),
                  equals != std::string::npos};
        r.index = device->find_prop(list, r.key.c_str());
        if (r.index < 0) throw failure("no setting called \"" + printable(r.key) + "\"");
        requests.push_back(r);
    }
    for (request& r : requests) {
        if (!r.set) continue;
        char t = settings.type(r.index);
        int stored = 0;
        if (t == 'i' || t == 'x') {
            errno = 0;
            char* end = nullptr;
            long long v = std::strtoll(r.value.c_str(), &end, 0);
            if (r.value.empty() || *end != '\0')
                throw usage_error(r.key + " takes a whole number, not \"" + r.value + "\"");
            int clamped =
                static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
            stored = device->set_val(list, r.index, &clamped);
            r.clamped = std::strtoll(settings.slot(r.index, PROP_VALUE).c_str(), nullptr, 10) != v;
        } else if (t == 'd') {
            char* end = nullptr;
            double v = std::strtod(r.value.c_str(), &end);
            if (r.value.empty() || *end != '\0' || v != v)
                throw usage_error(r.key + " takes a number, not \"" + r.value + "\"");
            stored = device->set_val(list, r.index, &v);
            r.clamped = std::strtod(settings.slot(r.index, PROP_VALUE).c_str(), nullptr) != v;
        } else {
            const char* text = r.value.c_str();
            stored = device->set_val(list, r.index, &text);
        }
        if (stored < 0)
            throw failure(r.key + ": the settings list refused the value (property store result " +
                          std::to_string(stored) + ")");
    }

    if (keys.empty()) {
        // The whole file, section by section in the device's order.
        std::vector<std::pair<int, std::string>> sections;
        for (int i = 0; i < PELX_PROPS_COUNT; ++i) {
            std::string section = settings.slot(i, PROP_SECTION);
            int index = device->get_path(list, section.c_str());
            if (std::find(sections.begin(), sections.end(), std::make_pair(index, section)) ==
                sections.end())
                sections.emplace_back(index, section);
        }
        std::sort(sections.begin(), sections.end());
        std::printf("%s\n", path.c_str());
        for (const auto& section : sections) {
            std::printf("[%s]\n", section.second.c_str());
            for (int i = 0; i < PELX_PROPS_COUNT; ++i) {
                if (settings.slot(i, PROP_SECTION) != section.second) continue;
                std::string line = settings.slot(i, PROP_NAME) + "=" + settings.shown_value(i);
                std::printf("  %-28s %c  %s\n", line.c_str(), settings.type(i),
                            settings.range(i).c_str());
            }
        }
    }
    for (const request& r : requests) {
        std::string line = r.key + "=" + settings.shown_value(r.index);
        if (!r.set)
            std::printf("%-30s %c  %s\n", line.c_str(), settings.type(r.index),
                        settings.range(r.index).c_str());
        else if (!r.clamped)
            std::printf("%s\n", line.c_str());
        else
            std::printf("%-30s (asked %s; clamped to %s)\n", line.c_str(), r.value.c_str(),
                        settings.range(r.index).c_str());
    }
    if (changing) {
        if (device->write_to_file(list, path.c_str(), 0) < 0)
            throw failure(path + ": cannot write the settings file");
        std::printf("written to %s\n", path.c_str());
    }
    return 0;
}

} // namespace kwhost
