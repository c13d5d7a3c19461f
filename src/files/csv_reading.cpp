#include "files/csv_reading.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/byte_io.h"

namespace {

struct Field {
    const char* begin;
    const char* end;
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

Field Trim(Field f)
{
    while (f.begin < f.end && IsSpace(*f.begin)) {
        ++f.begin;
    }
    while (f.end > f.begin && IsSpace(f.end[-1])) {
        --f.end;
    }
    return f;
}

// The whole field must convert; a leading '+' is accepted as a sign.
template <typename T>
T Number(Field f, int base = 10)
{
    f = Trim(f);
    if (f.end - f.begin > 1 && *f.begin == '+' && f.begin[1] != '-') {
        ++f.begin;
    }
    T value{};
    const std::from_chars_result r = std::from_chars(f.begin, f.end, value, base);
    if (r.ec != std::errc() || r.ptr != f.end || f.begin == f.end) {
        return T{};
    }
    return value;
}

float Float(Field f)
{
    f = Trim(f);
    if (f.end - f.begin > 1 && *f.begin == '+' && f.begin[1] != '-') {
        ++f.begin;
    }
    float value = 0.0f;
    const std::from_chars_result r = std::from_chars(f.begin, f.end, value);
    if (r.ec != std::errc() || r.ptr != f.end || f.begin == f.end) {
        return 0.0f;
    }
    return value;
}

uint8_t Byte(Field f)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(Number<int32_t>(f)) & 0xFF);
}

uint32_t Hex(Field f)
{
    f = Trim(f);
    if (f.end - f.begin >= 2 && f.begin[0] == '0' && (f.begin[1] == 'x' || f.begin[1] == 'X')) {
        f.begin += 2;
    }
    return Number<uint32_t>(f, 16);
}

void Timestamp(Field f, uint8_t type, uint8_t out[8])
{
    std::memset(out, 0, 8);
    if (type == 3) {
        Field part{f.begin, f.begin};
        for (int i = 0; i < 5 && part.begin <= f.end; ++i) {
            part.end = part.begin;
            while (part.end < f.end && *part.end != '-') {
                ++part.end;
            }
            if (i < 4) {
                out[i] = Byte(part);
            } else {
                WriteLe32(out + 4, Number<uint32_t>(part));
            }
            if (part.end == f.end) {
                break;
            }
            part.begin = part.end + 1;
        }
        return;
    }
    const uint64_t value =
        type == 4 ? static_cast<uint64_t>(Number<int64_t>(f)) : Number<uint64_t>(f);
    WriteLe64(out, value);
}

}  // namespace

bool ParseCsvRow(const char* line, size_t size, PclPointDetail& out)
{
    Field fields[kCsvColumnCount];
    int count = 0;
    const char* end = line + size;
    const char* at = line;
    while (true) {
        // Fields are short: a plain scan beats a library search per field.
        const char* fieldEnd = at;
        while (fieldEnd < end && *fieldEnd != ',') {
            ++fieldEnd;
        }
        if (count == kCsvColumnCount) {
            return false;
        }
        fields[count++] = {at, fieldEnd};
        if (fieldEnd == end) {
            break;
        }
        at = fieldEnd + 1;
    }
    if (count != kCsvColumnCount) {
        return false;
    }
    PclPointDetail p;
    p.version = Byte(fields[0]);
    p.slot = Byte(fields[1]);
    p.lidar_id = Byte(fields[2]);
    p.reserved = Byte(fields[3]);
    p.error_code = Hex(fields[4]);
    p.timestamp_type = Byte(fields[5]);
    p.data_type = Byte(fields[6]);
    Timestamp(fields[7], p.timestamp_type, p.timestamp);
    p.x = Float(fields[8]);
    p.y = Float(fields[9]);
    p.z = Float(fields[10]);
    p.reflectivity = Byte(fields[11]);
    p.tag = Byte(fields[12]);
    p.ori_x = Number<int32_t>(fields[13]);
    p.ori_y = Number<int32_t>(fields[14]);
    p.ori_z = Number<int32_t>(fields[15]);
    p.ori_radius = Number<uint32_t>(fields[16]);
    p.ori_theta = Number<uint32_t>(fields[17]);
    p.ori_phi = Number<uint32_t>(fields[18]);
    out = p;
    return true;
}
