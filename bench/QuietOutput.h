#pragma once
// Keeps log lines off the terminal while a benchmark runs, so the table of
// results is all the terminal shows: the debug trace's stderr echo is off,
// and standard output, where the online client's log prints each of its
// lines as well (a few hundred per network benchmark), goes to /dev/null.
// Both come back when it goes out of scope; the library prints a
// benchmark's row only after the benchmark function has returned.
#include "Engine/Debug/Debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace benchquiet {

class QuietOutput {
public:
    QuietOutput()
    {
        db::SetStderrEcho(false);
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && sink >= 0) ::dup2(sink, STDOUT_FILENO);
        if (sink >= 0) ::close(sink);
    }
    ~QuietOutput()
    {
        // Lines still in stdio's buffer belong to the silenced part.
        std::fflush(stdout);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDOUT_FILENO);
            ::close(m_saved);
        }
        // On by default (there is no getter to restore an earlier setting).
        db::SetStderrEcho(true);
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int m_saved = -1;
};

} // namespace benchquiet
