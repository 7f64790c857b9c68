// Journal of the simulated sensor driver: the call texts, their record and the journal's control.
#include "zqs_journal.h"
#include "zqs_sim.h"
#include "zqs_state.h"

// Builds the text once and files it twice: in calls, the ordered and bounded history, and in
// last_call, where a repeat of the name replaces its earlier text. The arguments arrive already
// formatted by the zqs_arg helpers and are joined as they are. name must not be null, since a
// std::string is built from it.
void zqs_journal_record(const char* name, std::initializer_list<std::string> arguments) {
    std::string text = name;
    text += "(";
    bool first = true;
    for (const std::string& argument : arguments) {
        if (!first) text += ",";
        text += argument;
        first = false;
    }
    text += ")";
    zqs_journal& journal = zqs_sim_state().journal;
    journal.calls.push_back(text);
    // A long run (benchmark, leak cycles) must not keep every call it ever made.
    if (journal.calls.size() > static_cast<size_t>(ZQS_SIM_JOURNAL_LIMIT))
        journal.calls.pop_front();
    // Stored apart from the trimming above, so the latest text of a name survives after its entry
    // has left calls.
    journal.last_call[name] = text;
}

std::string zqs_arg_number(long long value) {
    return std::to_string(value);
}

std::string zqs_arg_pointer(const void* pointer) {
    return pointer ? "ptr" : "null";
}

// Unless null, values must hold at least count ints; a count of 0 gives [].
std::string zqs_arg_array(const int* values, int count) {
    if (!values) return "null";
    std::string text = "[";
    for (int index = 0; index < count; ++index) {
        if (index) text += ",";
        text += zqs_arg_number(values[index]);
    }
    return text + "]";
}

std::string zqs_arg_time(const struct timeval* time) {
    if (!time) return "null";
    return "{" + zqs_arg_number(static_cast<long long>(time->tv_sec)) + "," +
           zqs_arg_number(static_cast<long long>(time->tv_usec)) + "}";
}

extern "C" {

int zqs_sim_journal_size(void) {
    return static_cast<int>(zqs_sim_state().journal.calls.size());
}

// The pointer leads into the stored string and lasts until that entry is dropped by the limit or
// the journal is cleared.
const char* zqs_sim_journal_entry(int index) {
    const zqs_journal& journal = zqs_sim_state().journal;
    if (index < 0 || index >= static_cast<int>(journal.calls.size())) return nullptr;
    return journal.calls[static_cast<size_t>(index)].c_str();
}

void zqs_sim_journal_clear(void) {
    zqs_journal& journal = zqs_sim_state().journal;
    journal.calls.clear();
    journal.last_call.clear();
}

const char* zqs_sim_last_call(const char* name) {
    if (!name) return nullptr;
    const zqs_journal& journal = zqs_sim_state().journal;
    auto found = journal.last_call.find(name);
    return found == journal.last_call.end() ? nullptr : found->second.c_str();
}

} // extern "C"
