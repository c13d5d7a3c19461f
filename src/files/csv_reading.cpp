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

// Most fields are a few plain digits. These read such a field at once, and say false for
// anything else (white space, a sign, too many digits to be sure of the range), which then
// takes the general path below; both give the same value wherever the quick one answers.
bool ShortDecimal(Field f, uint32_t& value)
{
    if (f.end - f.begin < 1 || f.end - f.begin > 9) {
        return false;
    }
    uint32_t v = 0;
    for (const char* at = f.begin; at < f.end; ++at) {
        const uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(*at)) - '0';
        if (digit > 9) {
            return false;
        }
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

bool ShortHex(Field f, uint32_t& value)
{
    if (f.end - f.begin >= 2 && f.begin[0] == '0' && (f.begin[1] == 'x' || f.begin[1] == 'X')) {
        f.begin += 2;
    }
    if (f.end - f.begin < 1 || f.end - f.begin > 8) {
        return false;
    }
    uint32_t v = 0;
    for (const char* at = f.begin; at < f.end; ++at) {
        const unsigned char c = static_cast<unsigned char>(*at);
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
            digit = (c | 0x20) - 'a' + 10;
        } else {
            return false;
        }
        v = v * 16 + digit;
    }
    value = v;
    return true;
}

// An optional minus, digits, and optionally a point and more digits, seven digits at most:
// the digits as a whole number are exact in a float, and so is the power of ten, so one
// division gives the correctly rounded value, as the general conversion does.
bool ShortFloat(Field f, float& value)
{
    static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    const char* at = f.begin;
    const bool negative = at < f.end && *at == '-';
    if (negative) {
        ++at;
    }
    uint32_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; at < f.end; ++at) {
        const uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(*at)) - '0';
        if (digit <= 9) {
            mantissa = mantissa * 10 + digit;
            ++digits;
            decimals += point ? 1 : 0;
        } else if (*at == '.' && !point && digits > 0) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 7 || (point && decimals == 0)) {
        return false;
    }
    const float magnitude = static_cast<float>(mantissa) / kPowersOfTen[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

// The whole field must convert; a leading '+' is accepted as a sign.
template <typename T>
T Number(Field f, int base = 10)
{
    uint32_t quick = 0;
    if (base == 10 && ShortDecimal(f, quick)) {
        return static_cast<T>(quick);
    }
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
    float quick = 0.0f;
    if (ShortFloat(f, quick)) {
        return quick;
    }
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
    uint32_t quick = 0;
    if (ShortHex(f, quick)) {
        return quick;
    }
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
    // White space at the line's end is the last field's, which ignores it; gone before the
    // split, it leaves that field plain digits for the quick path.
    while (end > line && IsSpace(end[-1])) {
        --end;
    }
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
