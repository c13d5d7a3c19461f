#include "files/csv_format.h"

#include <array>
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

// "00" to "99".
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the two digits of value, below 100.
inline void TwoDigits(uint32_t value, char* out)
{
    std::memcpy(out, kDigitPairs + 2 * value, 2);
}

// The six digits of value, below 10^6, zero-padded on the left, as eight characters in one
// integer (the first digit in its lowest byte, two zero bytes behind the last), so a row takes
// them with one store.
inline uint64_t SixDigitChars(uint32_t value)
{
    const auto pair = [](uint32_t v) {
        return uint64_t{ReadLe16(reinterpret_cast<const uint8_t*>(kDigitPairs) + 2 * v)};
    };
    const uint32_t low = value % 10000;
    return pair(value / 10000) | (pair(low / 100) << 16) | (pair(low % 100) << 32);
}

// The zeros at the end of a value from 10 to 999999 that is not a multiple of 10^6.
inline int TrailingZeros(uint32_t value)
{
    const uint32_t low = value % 100;
    if (low != 0) {
        return low % 10 == 0 ? 1 : 0;
    }
    const uint32_t middle = value / 100 % 100;
    if (middle != 0) {
        return middle % 10 == 0 ? 3 : 2;
    }
    return value / 10000 % 10 == 0 ? 5 : 4;
}

// The decimal digits of value, at least one: estimated from its highest set bit, then one
// comparison.
inline int DigitCount(uint32_t value)
{
    // Setting the lowest bit changes no count (no power of ten is odd but 1) and counts 0 as 1.
    const uint32_t v = value | 1;
    const int guess = ((32 - __builtin_clz(v)) * 1233) >> 12;
    return guess + (v >= kPowersOf10[guess] ? 1 : 0);
}

// Writes value in decimal, as "%u" does, and returns the end.
inline char* Decimal(uint32_t value, char* out)
{
    char* const end = out + DigitCount(value);
    char* at = end;
    while (value >= 100) {
        at -= 2;
        TwoDigits(value % 100, at);
        value /= 100;
    }
    if (value >= 10) {
        TwoDigits(value, at - 2);
    } else {
        at[-1] = static_cast<char>('0' + value);
    }
    return end;
}

// A byte value in decimal with a comma behind: up to four characters and their count.
struct ByteField {
    char text[4];
    uint8_t length;
};

constexpr std::array<ByteField, 256> MakeByteFields()
{
    std::array<ByteField, 256> fields{};
    for (int v = 0; v < 256; ++v) {
        ByteField& f = fields[static_cast<size_t>(v)];
        int n = 0;
        if (v >= 100) {
            f.text[n++] = static_cast<char>('0' + v / 100);
        }
        if (v >= 10) {
            f.text[n++] = static_cast<char>('0' + v / 10 % 10);
        }
        f.text[n++] = static_cast<char>('0' + v % 10);
        f.text[n++] = ',';
        f.length = static_cast<uint8_t>(n);
    }
    return fields;
}

constexpr std::array<ByteField, 256> kByteFields = MakeByteFields();

// "00" to "ff" and "00" to "FF".
constexpr std::array<char, 512> MakeHexPairs(bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (size_t v = 0; v < 256; ++v) {
        pairs[2 * v] = digits[v >> 4];
        pairs[2 * v + 1] = digits[v & 0xF];
    }
    return pairs;
}

constexpr std::array<char, 512> kHexLower = MakeHexPairs(false);
constexpr std::array<char, 512> kHexUpper = MakeHexPairs(true);

// The decimal exponent of a float from 10^-5 up to below 10^6 in magnitude: floor(log10(m)),
// from its binary exponent (which leaves two candidates) and one exact comparison.
inline int DecimalExponent(float magnitude)
{
    uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int binary = static_cast<int>(bits >> 23) - 127;
    // floor(binary * log10(2)) for binary from -17 to 20; 1233 / 4096 lies just above log10(2).
    int exponent = (binary * 1233) >> 12;
    if (exponent < 5 && static_cast<double>(magnitude) >= kTenTo[exponent + 6]) {
        ++exponent;
    }
    return exponent;
}

// Appends to a row whose room kCsvMaxRowSize guarantees; the numbers are formatted as the C
// library's printf would ("%d", "%u", "%llu", "%g", "%f") in the C locale, without its cost.
class RowWriter {
public:
    explicit RowWriter(char* out) : m_begin(out), m_at(out) {}

    RowWriter& Int(uint32_t value)
    {
        m_at = Decimal(value, m_at);
        return *this;
    }
    RowWriter& Int(int32_t value)
    {
        if (value < 0) {
            Char('-');
        }
        // The magnitude in unsigned arithmetic, so INT32_MIN needs no special case.
        const uint32_t bits = static_cast<uint32_t>(value);
        return Int(value < 0 ? 0u - bits : bits);
    }
    RowWriter& Int(uint64_t value)
    {
        if (value <= UINT32_MAX) {
            return Int(static_cast<uint32_t>(value));
        }
        m_at = std::to_chars(m_at, End(), value).ptr;
        return *this;
    }
    RowWriter& Int(int64_t value)
    {
        if (value >= INT32_MIN && value <= INT32_MAX) {
            return Int(static_cast<int32_t>(value));
        }
        m_at = std::to_chars(m_at, End(), value).ptr;
        return *this;
    }
    // A byte value and the comma behind it.
    RowWriter& Field(uint8_t value)
    {
        const ByteField& f = kByteFields[value];
        std::memcpy(m_at, f.text, sizeof f.text);
        m_at += f.length;
        return *this;
    }
    RowWriter& Hex8(uint32_t value, bool upper)
    {
        const char* pairs = upper ? kHexUpper.data() : kHexLower.data();
        for (int shift = 24; shift >= 0; shift -= 8) {
            std::memcpy(m_at, pairs + 2 * ((value >> shift) & 0xFF), 2);
            m_at += 2;
        }
        return *this;
    }
    // "%g": six significant digits, general notation. Values from 1e-5 up to below 1e6 are
    // rounded here in integers (those that stay below 1e-4 then go on); the rest go to
    // std::to_chars, which formats the same way.
    RowWriter& General(float value)
    {
        uint32_t mantissa = 0;
        int shift = 0;
        if (value == 0.0f) {
            return Text(std::signbit(value) ? "-0" : "0");
        }
        const float magnitude = std::fabs(value);
        if (static_cast<double>(magnitude) >= kTenTo[0] && magnitude < 1e6f &&
            SplitFloat(value, mantissa, shift)) {
            // The decimal exponent before rounding, -5 to 5.
            int exponent = DecimalExponent(magnitude);
            uint32_t digits = static_cast<uint32_t>(ScaleAndRound(mantissa, shift, 5 - exponent));
            if (digits == kPowersOf10[6]) {
                digits = kPowersOf10[5];
                ++exponent;
            }
            if (exponent >= -4 && exponent <= 5 && digits >= kPowersOf10[5] &&
                digits < kPowersOf10[6]) {
                // The digits go out as eight characters at a time, the row's room covering
                // those behind them, and only the digits wanted are kept.
                *m_at = '-';
                m_at += value < 0.0f ? 1 : 0;
                const uint64_t six = SixDigitChars(digits);
                const int kept = 6 - TrailingZeros(digits);
                const int whole = exponent + 1;
                if (exponent < 0) {
                    std::memcpy(m_at, "0.000000", 8);
                    m_at += 1 - exponent;
                    Put8(six, kept);
                } else if (kept <= whole) {
                    Put8(six, whole);
                } else {
                    Put8(six, whole).Char('.');
                    Put8(six >> (8 * whole), kept - whole);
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
        Int(static_cast<uint32_t>(micros / kPowersOf10[6])).Char('.');
        Put8(SixDigitChars(static_cast<uint32_t>(micros % kPowersOf10[6])), 6);
        return *this;
    }
    RowWriter& Text(const char* text)
    {
        const size_t n = std::strlen(text);
        std::memcpy(m_at, text, n);
        m_at += n;
        return *this;
    }
    // Writes the eight characters of chars (the first in the lowest byte) and keeps count of
    // them.
    RowWriter& Put8(uint64_t chars, int count)
    {
        WriteLe64(reinterpret_cast<uint8_t*>(m_at), chars);
        m_at += count;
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
    w.Field(p.version).Field(p.slot).Field(p.lidar_id).Field(p.reserved);
    w.Text("0x").Hex8(p.error_code, !saver).Char(',');
    w.Field(p.timestamp_type).Field(p.data_type);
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
    w.Field(p.reflectivity).Field(p.tag);
    w.Int(p.ori_x).Char(',').Int(p.ori_y).Char(',').Int(p.ori_z).Char(',');
    w.Int(p.ori_radius).Char(',').Int(p.ori_theta).Char(',').Int(p.ori_phi).Text("\r\n");
    return w.Length();
}
