#include "files/csv_format.h"

#include <charconv>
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
    // "%g": six significant digits, general notation.
    RowWriter& General(float value)
    {
        m_at = std::to_chars(m_at, End(), static_cast<double>(value), std::chars_format::general, 6)
                   .ptr;
        return *this;
    }
    // "%f": six decimals, fixed notation.
    RowWriter& Fixed(float value)
    {
        m_at =
            std::to_chars(m_at, End(), static_cast<double>(value), std::chars_format::fixed, 6).ptr;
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
