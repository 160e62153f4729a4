#pragma once

// Ctrl+C while a script runs ends the script with a script error ("Interrupted"), so the command
// tells where it stopped and leaves the catalog as any script error does. A second Ctrl+C ends
// the process at once.

#include "pascal/interpreter.h"

#include <pthread.h>
#include <csignal>
#include <cstring>

namespace vgc::cli {

class ScriptInterruptScope
{
public:
    ScriptInterruptScope()
    {
        pascal::clearInterrupt();
        s_thread = pthread_self();
        s_count = 0;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = &onSignal;
        // Without SA_RESTART, so that a ReadLn or a question waiting for input returns.
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_previous);
    }
    ~ScriptInterruptScope() { sigaction(SIGINT, &m_previous, nullptr); }
    ScriptInterruptScope(const ScriptInterruptScope &) = delete;
    ScriptInterruptScope &operator=(const ScriptInterruptScope &) = delete;

private:
    static void onSignal(int)
    {
        // The signal may land on any thread; only the script's own thread breaks out of a read.
        if (!pthread_equal(pthread_self(), s_thread)) {
            pthread_kill(s_thread, SIGINT);
            return;
        }
        s_count = s_count + 1;
        if (s_count > 1) {
            signal(SIGINT, SIG_DFL);
            raise(SIGINT);
            return;
        }
        pascal::interruptRuns();
    }

    static inline pthread_t s_thread{};
    static inline volatile sig_atomic_t s_count = 0;
    struct sigaction m_previous;
};

} // namespace vgc::cli
