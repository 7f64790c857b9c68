// kwhost settings: a settings file seen and changed through the device plug-in's own
// settings list, so that names, types, ranges and clamping are the device's.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "plugins.h"
#include "settings_file.h"
#include "settings_reference.h"

namespace kwhost {

namespace {

// One KEY or KEY=VALUE of the command line.
struct request {
    int index = -1;
    std::string key, value;
    bool set = false;
    bool clamped = false; // the stored value is not the one asked for
};

// The file, held locked, read into the list; a file that does not read whole is refused with
// its fault.
void read_settings(const settings_list& settings, device_plugin& device, prop_locked_file& file,
                   const std::string& path) {
    std::string text;
    if (!file.content(text)) throw failure(unreadable(path) + "; nothing was changed");
    const int result = read_text(device, text, settings.list());
    if (result >= 0) return;
    const failing_line line = first_unknown_key(device, settings.list(), text);
    if (line.number != 0)
        throw failure(path + ": unknown key \"" + printable(line.key) + "\" on line " +
                      std::to_string(line.number) +
                      "; the device stops reading there, so nothing was changed");
    throw failure(path + ": holds no settings (property store result " + std::to_string(result) +
                  ")");
}

// The KEY and KEY=VALUE arguments, every key checked before anything is changed.
std::vector<request> parse_requests(const std::vector<std::string>& keys,
                                    const settings_list& settings, device_plugin& device) {
    std::vector<request> requests;
    for (const std::string& k : keys) {
        const std::size_t equals = k.find('=');
        request r;
        r.key = k.substr(0, equals);
        r.set = equals != std::string::npos;
        if (r.set) r.value = k.substr(equals + 1);
        r.index = device.find_prop(settings.list(), r.key.c_str());
        if (r.index < 0) throw failure("no setting called \"" + printable(r.key) + "\"");
        requests.push_back(r);
    }
    return requests;
}

int set_whole_number(const settings_list& settings, device_plugin& device, request& r) {
    char* end = nullptr;
    const long long v = std::strtoll(r.value.c_str(), &end, 0);
    if (r.value.empty() || *end != '\0')
        throw usage_error(r.key + " takes a whole number, not \"" + r.value + "\"");
    int held = static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
    const int stored = device.set_val(settings.list(), r.index, &held);
    r.clamped = std::strtoll(settings.slot(r.index, PROP_VALUE).c_str(), nullptr, 10) != v;
    return stored;
}

int set_number(const settings_list& settings, device_plugin& device, request& r) {
    char* end = nullptr;
    double v = std::strtod(r.value.c_str(), &end);
    if (r.value.empty() || *end != '\0' || v != v)
        throw usage_error(r.key + " takes a number, not \"" + r.value + "\"");
    const int stored = device.set_val(settings.list(), r.index, &v);
    r.clamped = std::strtod(settings.slot(r.index, PROP_VALUE).c_str(), nullptr) != v;
    return stored;
}

// A text the settings file cannot carry is refused by the store; says why.
int set_text(const settings_list& settings, device_plugin& device, request& r) {
    const char* text = r.value.c_str();
    const int stored = device.set_val(settings.list(), r.index, &text);
    if (stored >= 0) return stored;
    if (r.value.find('\n') != std::string::npos)
        throw failure(r.key + ": a line feed cannot be stored in the settings file; nothing was " +
                      "written");
    const std::size_t longest = 255 - r.key.size() - 1;
    if (r.value.size() > longest)
        throw failure(r.key + ": the value is too long for one line of the settings file (at " +
                      "most " + std::to_string(longest) + " characters); nothing was written");
    return stored;
}

void apply(const settings_list& settings, device_plugin& device, request& r) {
    const char t = settings.type(r.index);
    const int stored = t == 'i' || t == 'x' ? set_whole_number(settings, device, r)
                       : t == 'd'           ? set_number(settings, device, r)
                                            : set_text(settings, device, r);
    if (stored < 0)
        throw failure(r.key + ": the settings list refused the value (property store result " +
                      std::to_string(stored) + ")");
}

// A grab waits with a time-out only when TO_SNAP is 1 and TOV_SEC and TOV_USEC are both above
// 0: the device passes no time-out otherwise, and an open with TO_SNAP other than 1 sets both
// to 0.  A change of any of the three that leaves them without effect is warned about.
void warn_without_effect(const settings_list& settings, const std::vector<request>& requests) {
    const bool touched = std::any_of(requests.begin(), requests.end(), [](const request& r) {
        return r.set &&
               (r.index == PELX_TO_SNAP || r.index == PELX_TOV_SEC || r.index == PELX_TOV_USEC);
    });
    if (!touched) return;
    const auto value = [&](int index) {
        return std::strtol(settings.slot(index, PROP_VALUE).c_str(), nullptr, 0);
    };
    const long sec = value(PELX_TOV_SEC), usec = value(PELX_TOV_USEC);
    if (value(PELX_TO_SNAP) != 1)
        std::fprintf(stderr, "kwhost settings: warning: TOV_SEC and TOV_USEC have no effect "
                             "unless TO_SNAP=1 (the open sets both to 0)\n");
    else if (sec <= 0 || usec <= 0)
        std::fprintf(stderr,
                     "kwhost settings: warning: TO_SNAP=1 with TOV_SEC=%ld and TOV_USEC=%ld "
                     "sets no time-out: a grab waits with one only when both are above 0 "
                     "(3 seconds: TOV_SEC=2 TOV_USEC=1000000)\n",
                     sec, usec);
}

// The whole file, section by section in the device's order.
void print_file(const settings_list& settings, device_plugin& device, const std::string& path) {
    std::vector<std::pair<int, std::string>> sections;
    for (int i = 0; i < PELX_PROPS_COUNT; ++i) {
        const std::string section = settings.slot(i, PROP_SECTION);
        const auto entry =
            std::make_pair(device.get_path(settings.list(), section.c_str()), section);
        if (std::find(sections.begin(), sections.end(), entry) == sections.end())
            sections.push_back(entry);
    }
    std::sort(sections.begin(), sections.end());
    std::printf("%s\n", path.c_str());
    for (const auto& section : sections) {
        std::printf("[%s]\n", section.second.c_str());
        for (int i = 0; i < PELX_PROPS_COUNT; ++i) {
            if (settings.slot(i, PROP_SECTION) != section.second) continue;
            const std::string line = settings.slot(i, PROP_NAME) + "=" + settings.shown_value(i);
            std::printf("  %-28s %c  %s\n", line.c_str(), settings.type(i),
                        settings.range(i).c_str());
        }
    }
}

void print_request(const settings_list& settings, const request& r) {
    const std::string line = r.key + "=" + settings.shown_value(r.index);
    if (!r.set)
        std::printf("%-30s %c  %s\n", line.c_str(), settings.type(r.index),
                    settings.range(r.index).c_str());
    else if (!r.clamped)
        std::printf("%s\n", line.c_str());
    else
        std::printf("%-30s (asked %s; clamped to %s)\n", line.c_str(), r.value.c_str(),
                    settings.range(r.index).c_str());
}

// Shows the file or the keys asked for and makes the changes; when there are any, saves the
// file and answers the values written.  Reading, changing, saving and the check that the save
// holds them happen under one exclusive lock of the file, so that concurrent changes of other
// keys are all kept: each run reads what the one before it saved.
settings_values show_and_change(device_plugin& device, const std::string& path,
                                const std::vector<std::string>& keys, bool changing) {
    for (int attempt = 0;; ++attempt) {
        prop_locked_file file;
        const bool opened = file.open(path.c_str(), changing);
        if (!opened && !file.absent())
            throw failure(unreadable(path) + (changing ? "; nothing was changed" : ""));
        if (!opened && !changing)
            throw failure(path + ": no such settings file (a change KEY=VALUE creates it)");
        settings_list settings(device);
        if (opened) read_settings(settings, device, file, path);
        std::vector<request> requests = parse_requests(keys, settings, device);
        for (request& r : requests)
            if (r.set) apply(settings, device, r);

        settings_values written;
        if (changing) {
            const std::string text = store_text(device, settings.list());
            if (file.save(text.data(), text.size()) != 0) {
                // Created by another process since it was found absent: read that one.
                if (file.absent() && (errno == EEXIST || errno == ENOENT) && attempt < 16) continue;
                throw failure(path + ": cannot write the settings file (" + prop_io_reason() +
                              "); nothing was changed");
            }
            // Read back while still locked: a save that did not happen is a failure.
            written = values_in(device, settings.list());
            check_saved(device, file, path, written);
        }
        if (keys.empty()) print_file(settings, device, path);
        for (const request& r : requests) print_request(settings, r);
        warn_without_effect(settings, requests);
        return written;
    }
}

} // namespace

int cmd_settings(const args_t& args, const context& ctx) {
    if (args.size() == 1 && args[0] == "--reference") return print_settings_reference(ctx);
    parsed_args a = parse_args(args, {});
    if (a.positional.empty()) throw usage_error("settings needs a settings file F.ddc");
    const std::string path = a.positional[0];
    check_settings_name(path);
    if (find_ddc(path) == std::string::npos)
        device_failure("settings file " + path, DEV_ERR_SETTINGS_NAME);
    const std::vector<std::string> keys(a.positional.begin() + 1, a.positional.end());
    const bool changing = std::any_of(keys.begin(), keys.end(), [](const std::string& k) {
        return k.find('=') != std::string::npos;
    });

    auto device = load_device(plugin_dir(ctx.plugin_dir));
    show_and_change(*device, path, keys, changing);
    if (changing) std::printf("written to %s\n", path.c_str());
    return 0;
}

} // namespace kwhost
