#pragma once

#include <fstream>
#include <streambuf>

#include <QMutex>

// The V1 stack's diagnostic stream. The facade, the engine and the receiver write to it from
// their own threads, so every write goes through one lock. It wraps a file stream that is never
// opened: the progress lines written here are discarded, only the debug output is seen.
// As a streambuf it also backs a std::ostream for one thread's use (the codec's log parser).
class Lidar_log_stream : public std::streambuf {
public:
    Lidar_log_stream() = default;

    void write_line(const char* text);

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    QMutex m_mutex;  // guards m_file
    std::ofstream m_file;
};
