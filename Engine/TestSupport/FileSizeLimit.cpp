#include "Engine/TestSupport/FileSizeLimit.h"

#include <csignal>

#include <sys/resource.h>

FileSizeLimit::FileSizeLimit(uint64_t bytes)
{
    m_signalBefore = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_softBefore = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(m_softBefore);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_signalBefore == SIG_ERR ? SIG_DFL : m_signalBefore);
}
