// The host's trace output: one line per IPL_Trace, to standard error or to a test's sink.
#include <cstdio>

#include "ipl_sim.h"
#include "kw_ipl.h"

namespace {

ipl_sim_trace_sink trace_sink = nullptr;
void* trace_context = nullptr;

} // namespace

void ipl_sim_set_trace_sink(ipl_sim_trace_sink sink, void* context) {
    trace_sink = sink;
    trace_context = sink != nullptr ? context : nullptr;
}

void IPL_Trace(const char* text) {
    const char* line = text != nullptr ? text : "";
    if (trace_sink != nullptr) {
        trace_sink(line, trace_context);
        return;
    }
    std::fprintf(stderr, "%s\n", line);
}
