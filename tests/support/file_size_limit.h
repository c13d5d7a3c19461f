// Writes that fail partway, as on a full disk, without privileges: while a FileSizeLimit lives,
// every write of this process past `bytes` into a file fails with EFBIG (a write that crosses it
// is cut short), in every thread. SIGXFSZ, which would end the process, is ignored meanwhile;
// the limit and the signal's handling are put back when it goes.
#pragma once

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_signalSaved = sigaction(SIGXFSZ, &ignore, &m_previousSignal) == 0;
        m_limitSaved = getrlimit(RLIMIT_FSIZE, &m_previousLimit) == 0;
        rlimit limited = m_previousLimit;
        limited.rlim_cur = bytes;
        EXPECT_TRUE(m_signalSaved && m_limitSaved && setrlimit(RLIMIT_FSIZE, &limited) == 0)
            << "cannot lower the file-size limit";
    }
    ~FileSizeLimit()
    {
        if (m_limitSaved) {
            setrlimit(RLIMIT_FSIZE, &m_previousLimit);
        }
        if (m_signalSaved) {
            sigaction(SIGXFSZ, &m_previousSignal, nullptr);
        }
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previousLimit{};
    struct sigaction m_previousSignal {};
    bool m_limitSaved = false;
    bool m_signalSaved = false;
};
