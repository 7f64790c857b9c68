// kwhost settings --reference: the settings reference (docs/settings.md), printed from the
// device's setting rows (kw_device_settings.h).
#include "settings_reference.h"

#include <cstdio>
#include <string>
#include <vector>

#include "kw_device.h"

namespace kwhost {

namespace {

// One setting as the reference shows it.
struct setting_doc {
    int id;
    const char* key;
    const char* section;
    char type;                             // 'i', 'x', 'd' or 's'
    double minimum;                        // 0 for texts
    const char* maximum_rule;              // the row's upper end as written: a number or a term
    double (*maximum)(double W, double H); // its value for a sensor of W columns and H rows
    double def;                            // numbers
    const char* text;                      // texts
    const char* reaches;
    const char* does;
};

#define KW_DOC_NUMBER_i(value) value
#define KW_DOC_NUMBER_x(value) value
#define KW_DOC_NUMBER_d(value) value
#define KW_DOC_NUMBER_s(value) 0
#define KW_DOC_TEXT_i(value) nullptr
#define KW_DOC_TEXT_x(value) nullptr
#define KW_DOC_TEXT_d(value) nullptr
#define KW_DOC_TEXT_s(value) value
#define KW_DOC_ROW(key, id, section, type, minimum, maximum, from, def, state, capability,         \
                   reaches, does)                                                                  \
    {id,                                                                                           \
     #key,                                                                                         \
     #section,                                                                                     \
     (#type)[0],                                                                                   \
     minimum,                                                                                      \
     #maximum,                                                                                     \
     [](double W, double H) -> double {                                                            \
         return static_cast<void>(W), static_cast<void>(H), maximum;                               \
     },                                                                                            \
     KW_DOC_NUMBER_##type(def),                                                                    \
     KW_DOC_TEXT_##type(def),                                                                      \
     reaches,                                                                                      \
     does},
const setting_doc setting_docs[] = {KW_DEVICE_SETTINGS(KW_DOC_ROW)};
#undef KW_DOC_ROW

// A number as the reference shows it: integers plainly, doubles with at least one decimal.
std::string number(double value, char type) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string shown = text;
    if (type == 'd' && shown.find_first_of(".e") == std::string::npos) shown += ".0";
    return shown;
}

// The upper end: a number, or the row's term in W and H with the operators typeset.
std::string shown_maximum(const setting_doc& doc) {
    const std::string rule = doc.maximum_rule;
    if (rule.find_first_of("WH") == std::string::npos) return number(doc.maximum(0, 0), doc.type);
    std::string shown;
    for (char c : rule) {
        if (c == '-')
            shown += "−";
        else if (c == '*')
            shown += "×";
        else
            shown += c;
    }
    return shown;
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
std::string shown_default(const setting_doc& doc) {
    if (doc.type == 'x') {
        char text[16];
        std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(doc.def));
        return text;
    }
    if (doc.type == 's') return std::string("\"") + doc.text + "\"";
    return number(doc.def, doc.type);
}

// One section's table, its settings by identifier (the order of the settings file).
void print_section(const std::string& section) {
    std::printf("\n## %s\n\n", section.c_str());
    std::printf("| Key | Id | Type | Range | Default | Reaches | What it does |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (int id = 0; id < PELX_PROPS_COUNT; ++id) {
        for (const setting_doc& doc : setting_docs) {
            if (doc.id != id || section != doc.section) continue;
            const std::string range =
                doc.type == 's' ? "any text"
                                : number(doc.minimum, doc.type) + " to " + shown_maximum(doc);
            std::printf("| %s | %d | %s | %s | %s | %s | %s |\n", doc.key, doc.id,
                        type_name(doc.type), range.c_str(), shown_default(doc).c_str(), doc.reaches,
                        doc.does);
        }
    }
}

} // namespace

int print_settings_reference(const context&) {
    std::printf(
        "# Camera settings\n\n"
        "<!-- Generated by `kwhost settings --reference` from the device's setting rows\n"
        "     (include/kw_device_settings.h); the test settings_reference fails when this file\n"
        "     and the rows differ. -->\n\n"
        "The camera device keeps %d settings. Each is a key of the settings file (`.ddc`) in its\n"
        "section; the device builds them at every open with the ranges of the sensor in use:\n"
        "W is the sensor's number of columns and H its number of rows (a line-scan sensor, which\n"
        "reports one row, counts as %d rows). A value outside its range is clamped when the file\n"
        "is read or a capability is set, without notice. Defaults are those of a freshly loaded\n"
        "plug-in, stored as they stand (not clamped); a settings file that does not exist is\n"
        "created with them.\n",
        static_cast<int>(PELX_PROPS_COUNT), static_cast<int>(KW_LINE_SENSOR_ROWS));

    // Sections in the order in which the device builds them.
    std::vector<std::string> sections;
    for (const setting_doc& doc : setting_docs)
        if (sections.empty() || sections.back() != doc.section) sections.push_back(doc.section);
    for (const std::string& section : sections) print_section(section);
    return 0;
}

} // namespace kwhost
