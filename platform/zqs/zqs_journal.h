// Journal of the simulated sensor driver: one text per driver call, in call order.
#ifndef ZQS_JOURNAL_H
#define ZQS_JOURNAL_H

#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <sys/time.h>

struct zqs_journal {
    std::deque<std::string> calls;                // the most recent ZQS_SIM_JOURNAL_LIMIT
    std::map<std::string, std::string> last_call; // by call name, since the last clear
};

// Journals the call `name` with the texts of its arguments: "name(a,b,...)".
void zqs_journal_record(const char* name, std::initializer_list<std::string> arguments);

// Journal texts of the arguments: a number in decimal; a pointer as ptr or null; `count` ints
// in brackets, or null; a timeval as {sec,usec}, or null.
std::string zqs_arg_number(long long value);
std::string zqs_arg_pointer(const void* pointer);
std::string zqs_arg_array(const int* values, int count);
std::string zqs_arg_time(const struct timeval* time);

#endif
