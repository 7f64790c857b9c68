// Failure injection that the stand-ins share: calls, by name, armed to fail with a chosen value.
#ifndef SIM_FAILURES_H
#define SIM_FAILURES_H

#include <map>
#include <string>

class sim_failures {
public:
    // The next `times` calls of `name` (-1: every call) fail with `value`.
    void arm(const char* name, int value, int times) { plans_[name] = plan{value, times, 0}; }
    // Only the nth call of `name` from now on (1: the next one) fails with `value`; the calls
    // before it do their work.
    void arm_nth(const char* name, int value, int nth) { plans_[name] = plan{value, 1, nth - 1}; }
    void lift(const char* name) { plans_.erase(name); }
    void clear() { plans_.clear(); }

    // True when this call of `name` fails (its value in *value); counts the call against what
    // was armed and lifts a failure whose count is used up.
    bool fires(const char* name, int* value) {
        if (plans_.empty()) return false;
        auto found = plans_.find(name);
        if (found == plans_.end()) return false;
        plan& armed = found->second;
        if (armed.skip > 0) {
            --armed.skip;
            return false;
        }
        *value = armed.value;
        if (armed.times > 0 && --armed.times == 0) plans_.erase(found);
        return true;
    }

private:
    struct plan {
        int value;
        int times; // failing calls left; -1: always
        int skip;  // calls that still do their work before the failures begin
    };
    std::map<std::string, plan> plans_;
};

#endif
