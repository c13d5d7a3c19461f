#include "files/csv_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/byte_io.h"

const char kCsvSaverHeader[] =
    "Version,Slot ID,LiDAR Index,Rsvd,Error Code,Timestamp Type,Data Type,Timestamp,X,Y,Z,"
    "Reflectivity,Tag,Ori_x,Ori_y,Ori_z,Ori_radius,Ori_theta,Ori_phi\r\n";
const char kCsvConverterHeader[] =
    "Version,Slot ID,LiDAR Index,Rsvd,Error Code,Timestamp Type,     Data Type,Timestamp,X,Y,Z,"
    "Reflectivity,Tag,Ori_x,Ori_y,Ori_z,Ori_radius,Ori_theta,Ori_phi\r\n";
static_assert(sizeof kCsvSaverHeader - 1 == 150, "the saver's header line is 150 bytes");
static_assert(sizeof kCsvConverterHeader - 1 == 155, "the converter's header line is 155 bytes");

const char* CsvHeader(CsvRowStyle style)
{
    return style == CsvRowStyle::Saver ? kCsvSaverHeader : kCsvConverterHeader;
}

namespace {

constexpr uint64_t kPowersOf10[] = {1,         10,         100,          1000,
                                    10000,     100000,     1000000,      10000000,
                                    100000000, 1000000000, 10000000000u, 100000000000u};

// 10^-5 to 10^5 as the doubles nearest them; no float lies between one of them and the power
// itself, so comparing a float with them is exact.
constexpr double kTenTo[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5};

// A finite float below 2^23 in magnitude as mantissa * 2^-shift (shift 1 to 149); false for
// larger values, infinities and NaN.
bool SplitFloat(float value, uint32_t& mantissa, int& shift)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF || exponent >= 150) {
        return false;
    }
    if (exponent == 0) {
        shift = 149;
    } else {
        mantissa |= 0x800000;
        shift = 150 - static_cast<int>(exponent);
    }
    return true;
}

// mantissa * 2^-shift * 10^decimals rounded to the nearest integer, ties to even: the exact
// rounding printf does. mantissa * 10^decimals must fit in 63 bits.
uint64_t ScaleAndRound(uint32_t mantissa, int shift, int decimals)
{
    const uint64_t scaled = uint64_t{mantissa} * kPowersOf10[decimals];
    if (shift >= 64) {
        return 0;  // below one half
    }
    const uint64_t whole = scaled >> shift;
    const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    return rest > half || (rest == half && (whole & 1) != 0) ? whole + 1 : whole;
}

// Writes exactly count digits of value, zero-padded on the left.
char* PaddedDigits(uint64_t value, int count, char* out)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + count;
}

// Appends to a row whose room kCsvMaxRowSize guarantees; the numbers are formatted as the C
// library's printf would ("%d", "%u", "%llu", "%g", "%f") in the C locale, without its cost.
class RowWriter {
public:
    explicit RowWriter(char* out) : m_begin(out), m_at(out) {}

    template <typename T>
    RowWriter& Int(T value)
    {
        m_at = std::to_chars(m_at, End(), value).ptr;
        return *this;
    }
    RowWriter& Hex8(uint32_t value, bool upper)
    {
        static const char kLower[] = "0123456789abcdef";
        static const char kUpper[] = "0123456789ABCDEF";
        const char* digits = upper ? kUpper : kLower;
        for (int shift = 28; shift >= 0; shift -= 4) {
            *m_at++ = digits[(value >> shift) & 0xF];
        }
        return *this;
    }
    // "%g": six significant digits, general notation. Values from 1e-4 up to below 1e6 are
    // rounded here in integers; the rest go to std::to_chars, which formats the same way.
    RowWriter& General(float value)
    {
        uint32_t mantissa = 0;
        int shift = 0;
        if (value == 0.0f) {
            return Text(std::signbit(value) ? "-0" : "0");
        }
        if (SplitFloat(value, mantissa, shift)) {
            const float magnitude = std::fabs(value);
            // The decimal exponent before rounding, -5 to 5.
            int exponent = 5;
            while (exponent > -5 && static_cast<double>(magnitude) < kTenTo[exponent + 5]) {
                --exponent;
            }
            uint64_t digits = ScaleAndRound(mantissa, shift, 5 - exponent);
            if (digits == kPowersOf10[6]) {
                digits = kPowersOf10[5];
                ++exponent;
            }
            if (exponent >= -4 && exponent <= 5 && digits >= kPowersOf10[5] &&
                digits < kPowersOf10[6]) {
                if (value < 0.0f) {
                    Char('-');
                }
                int kept = 6;
                while (digits % 10 == 0) {
                    digits /= 10;
                    --kept;
                }
                if (exponent < 0) {
                    Text("0.");
                    for (int i = -1; i > exponent; --i) {
                        Char('0');
                    }
                    m_at = PaddedDigits(digits, kept, m_at);
                } else if (kept <= exponent + 1) {
                    m_at =
                        PaddedDigits(digits * kPowersOf10[exponent + 1 - kept], exponent + 1, m_at);
                } else {
                    const int decimals = kept - exponent - 1;
                    m_at = PaddedDigits(digits / kPowersOf10[decimals], exponent + 1, m_at);
                    Char('.');
                    m_at = PaddedDigits(digits % kPowersOf10[decimals], decimals, m_at);
                }
                return *this;
            }
        }
        m_at = std::to_chars(m_at, End(), static_cast<double>(value), std::chars_format::general, 6)
                   .ptr;
        return *this;
    }
    // "%f": six decimals, fixed notation. Values below 2^23 in magnitude are rounded here in
    // integers; the rest go to std::to_chars, which formats the same way.
    RowWriter& Fixed(float value)
    {
        uint32_t mantissa = 0;
        int shift = 0;
        if (!SplitFloat(value, mantissa, shift)) {
            m_at =
                std::to_chars(m_at, End(), static_cast<double>(value), std::chars_format::fixed, 6)
                    .ptr;
            return *this;
        }
        const uint64_t micros = ScaleAndRound(mantissa, shift, 6);
        if (std::signbit(value)) {
            Char('-');
        }
        Int(micros / kPowersOf10[6]).Char('.');
        m_at = PaddedDigits(micros % kPowersOf10[6], 6, m_at);
        return *this;
    }
    RowWriter& Text(const char* text)
    {
        const size_t n = std::strlen(text);
        std::memcpy(m_at, text, n);
        m_at += n;
        return *this;
    }
    RowWriter& Char(char c)
    {
        *m_at++ = c;
        return *this;
    }
    size_t Length() const { return static_cast<size_t>(m_at - m_begin); }

private:
    char* End() const { return m_begin + kCsvMaxRowSize; }
    char* m_begin;
    char* m_at;
};

constexpr uint8_t kTimestampTypeParts = 3;  // four bytes, then a 32-bit value
constexpr uint8_t kTimestampTypeSigned = 4;

}  // namespace

size_t FormatCsvRow(const PclPointDetail& p, CsvRowStyle style, char* out)
{
    const bool saver = style == CsvRowStyle::Saver;
    RowWriter w(out);
    w.Int(unsigned{p.version}).Char(',').Int(unsigned{p.slot}).Char(',');
    w.Int(unsigned{p.lidar_id}).Char(',').Int(unsigned{p.reserved}).Char(',');
    w.Text("0x").Hex8(p.error_code, !saver).Char(',');
    w.Int(unsigned{p.timestamp_type}).Char(',').Int(unsigned{p.data_type}).Char(',');
    if (p.timestamp_type == kTimestampTypeParts) {
        for (int i = 0; i < 4; ++i) {
            w.Int(unsigned{p.timestamp[i]}).Char('-');
        }
        w.Int(ReadLe32(p.timestamp + 4));
    } else if (saver && p.timestamp_type == kTimestampTypeSigned) {
        w.Int(static_cast<int64_t>(ReadLe64(p.timestamp)));
    } else {
        w.Int(ReadLe64(p.timestamp));
    }
    w.Char(',');
    const float xyz[3] = {p.x, p.y, p.z};
    for (float v : xyz) {
        if (saver) {
            w.General(v);
        } else {
            w.Fixed(v);
        }
        w.Char(',');
    }
    w.Int(unsigned{p.reflectivity}).Char(',').Int(unsigned{p.tag}).Char(',');
    w.Int(p.ori_x).Char(',').Int(p.ori_y).Char(',').Int(p.ori_z).Char(',');
    w.Int(p.ori_radius).Char(',').Int(p.ori_theta).Char(',').Int(p.ori_phi).Text("\r\n");
    return w.Length();
}
