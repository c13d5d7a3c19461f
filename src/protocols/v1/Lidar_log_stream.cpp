/*
 * Routes every write, whether a whole line or a streambuf hook called by std::ostream, through one
 * mutex into the wrapped file stream.
 */
#include "protocols/v1/Lidar_log_stream.h"

void Lidar_log_stream::write_line(const char* text)
{
    QMutexLocker locker(&m_mutex);
    m_file << text << '\n';
}

Lidar_log_stream::int_type Lidar_log_stream::overflow(int_type ch)
{
    // An eof argument writes nothing and returns not_eof to report success.
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    QMutexLocker locker(&m_mutex);
    m_file.put(traits_type::to_char_type(ch));
    return ch;
}

std::streamsize Lidar_log_stream::xsputn(const char* text, std::streamsize count)
{
    QMutexLocker locker(&m_mutex);
    m_file.write(text, count);
    return count;
}
