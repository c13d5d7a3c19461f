// CSV and LAS point files: rows and records typed from the layouts, the savers' files, and every
// LAS file read back by an independent reader.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "files/CsvSaverImpl.h"
#include "files/LasSaverImpl.h"
#include "files/csv_format.h"
#include "files/las_format.h"
#include "files/parallel_jobs.h"
#include "golden_bytes.h"
#include "las_check.h"

namespace {

// Builds a point whose fields other than coordinates, reflectivity and device are fixed. Every row
// and record a test expects therefore differs only in the arguments. The error code has its top
// bit set and letters in it, so the two writers' hex cases show.
PclPointDetail Point(float x, float y, float z, uint8_t refl, uint8_t device = 0)
{
    PclPointDetail p;
    p.device_index = device;
    p.version = 5;
    p.slot = 1;
    p.lidar_id = 2;
    p.error_code = 0x80A1B2C3;
    p.timestamp_type = 1;
    p.data_type = 2;
    const uint64_t ts = 1234567890123ull;
    // Stores the timestamp least significant byte first, so rows with timestamp type 1 print it
    // back as 1234567890123.
    for (int i = 0; i < 8; ++i) {
        p.timestamp[i] = static_cast<uint8_t>(ts >> (8 * i));
    }
    p.x = x;
    p.y = y;
    p.z = z;
    p.reflectivity = refl;
    p.tag = 3;
    p.ori_x = 1500;
    p.ori_y = -1;
    p.ori_z = 100250;
    return p;
}

std::string Row(const PclPointDetail& p, CsvRowStyle style)
{
    // FormatCsvRow returns the number of bytes it wrote, and the string takes exactly that many
    // from the stack buffer.
    char out[kCsvMaxRowSize];
    return std::string(out, FormatCsvRow(p, style, out));
}

std::string ReadText(const QString& path)
{
    QFile f(path);
    // A failed open is a non-fatal expectation; the comparison that follows then fails on the
    // empty read instead of the test stopping here.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
}

std::vector<uint8_t> ReadBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    return std::vector<uint8_t>(all.begin(), all.end());
}

}  // namespace

TEST(CsvFormat, HeaderLinesOfBothWriters)
{
    EXPECT_EQ(std::string(CsvHeader(CsvRowStyle::Saver)),
              "Version,Slot ID,LiDAR Index,Rsvd,Error Code,Timestamp Type,Data Type,Timestamp,"
              "X,Y,Z,Reflectivity,Tag,Ori_x,Ori_y,Ori_z,Ori_radius,Ori_theta,Ori_phi\r\n");
    // The converter header differs only by five spaces before Data Type, which is why it is 155
    // bytes against 150.
    EXPECT_EQ(std::strlen(CsvHeader(CsvRowStyle::Saver)), 150u);
    EXPECT_EQ(std::string(CsvHeader(CsvRowStyle::Converter)),
              "Version,Slot ID,LiDAR Index,Rsvd,Error Code,Timestamp Type,     Data Type,"
              "Timestamp,X,Y,Z,Reflectivity,Tag,Ori_x,Ori_y,Ori_z,Ori_radius,Ori_theta,"
              "Ori_phi\r\n");
    EXPECT_EQ(std::strlen(CsvHeader(CsvRowStyle::Converter)), 155u);
}

TEST(CsvFormat, RowsInEachWritersNumberForms)
{
    struct Case {
        const char* why;
        PclPointDetail point;
        const char* saver;
        const char* converter;
    };
    PclPointDetail parts = Point(0.0f, 0.0f, 0.0f, 0);
    parts.timestamp_type = 3;
    // Type 3 prints the first four bytes one by one and the upper four as one 32-bit value, giving
    // 1-2-3-4-4294967295.
    const uint8_t ts3[8] = {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(parts.timestamp, ts3, 8);
    // With all bytes 0xFF and type 4, the saver reads the timestamp as signed (-1) and the
    // converter as unsigned (18446744073709551615). 123456.7f shows %g rounding to 123457 against
    // %f printing the float's stored value 123456.703125.
    PclPointDetail signedTs = Point(123456.7f, 1e-5f, -2.0f, 255);
    signedTs.timestamp_type = 4;
    std::memset(signedTs.timestamp, 0xFF, 8);
    PclPointDetail spherical = Point(1.0f, 2.0f, 3.0f, 9);
    spherical.error_code = 0;
    spherical.data_type = 1;
    spherical.ori_x = spherical.ori_y = spherical.ori_z = 0;
    // UINT32_MAX must print as 4294967295 in both forms, so the spherical fields are unsigned. An
    // error code of 0 must still be padded to eight hex digits.
    spherical.ori_radius = 4294967295u;
    spherical.ori_theta = 9000;
    spherical.ori_phi = 18000;
    const Case cases[] = {
        {"hex case, coordinates, raw values", Point(1.5f, -0.0004f, 100.25f, 200),
         "5,1,2,0,0x80a1b2c3,1,2,1234567890123,1.5,-0.0004,100.25,200,3,1500,-1,100250,0,0,0\r\n",
         "5,1,2,0,0x80A1B2C3,1,2,1234567890123,1.500000,-0.000400,100.250000,200,3,1500,-1,"
         "100250,0,0,0\r\n"},
        {"timestamp type 3 in five parts", parts,
         "5,1,2,0,0x80a1b2c3,3,2,1-2-3-4-4294967295,0,0,0,0,3,1500,-1,100250,0,0,0\r\n",
         "5,1,2,0,0x80A1B2C3,3,2,1-2-3-4-4294967295,0.000000,0.000000,0.000000,0,3,1500,-1,"
         "100250,0,0,0\r\n"},
        {"timestamp type 4 signed only in saver rows; six significant digits", signedTs,
         "5,1,2,0,0x80a1b2c3,4,2,-1,123457,1e-05,-2,255,3,1500,-1,100250,0,0,0\r\n",
         "5,1,2,0,0x80A1B2C3,4,2,18446744073709551615,123456.703125,0.000010,-2.000000,255,3,"
         "1500,-1,100250,0,0,0\r\n"},
        {"spherical raw values unsigned, zero status padded", spherical,
         "5,1,2,0,0x00000000,1,1,1234567890123,1,2,3,9,3,0,0,0,4294967295,9000,18000\r\n",
         "5,1,2,0,0x00000000,1,1,1234567890123,1.000000,2.000000,3.000000,9,3,0,0,0,4294967295,"
         "9000,18000\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Row(c.point, CsvRowStyle::Saver), c.saver);
        EXPECT_EQ(Row(c.point, CsvRowStyle::Converter), c.converter);
    }
    // Each field at its widest: -FLT_MAX alone takes 39 digits plus sign and six decimals in %f.
    // The converter row must still fit kCsvMaxRowSize.
    PclPointDetail huge =
        Point(-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
              -std::numeric_limits<float>::max(), 255);
    huge.ori_x = huge.ori_y = huge.ori_z = INT32_MIN;
    huge.ori_radius = huge.ori_theta = huge.ori_phi = UINT32_MAX;
    huge.error_code = UINT32_MAX;
    std::memset(huge.timestamp, 0xFF, 8);
    EXPECT_LT(Row(huge, CsvRowStyle::Converter).size(), kCsvMaxRowSize);
}

// Column 8 of a row: the first coordinate.
std::string XColumn(float x, CsvRowStyle style)
{
    const std::string row = Row(Point(x, 0.0f, 0.0f, 0), style);
    size_t at = 0;
    // After eight finds, at is one past the eighth comma, where the X field starts; find gives
    // npos + 1 == 0 if a comma is missing.
    for (int i = 0; i < 8; ++i) {
        at = row.find(',', at) + 1;
    }
    return row.substr(at, row.find(',', at) - at);
}

TEST(CsvFormat, CoordinatesAreWhatPrintfWritesForEveryKindOfFloat)
{
    std::vector<float> values;
    // A sweep over every exponent and sign, mantissas spread.
    for (uint64_t bits = 0; bits <= UINT32_MAX; bits += 16411) {
        // The counter is 64-bit so the loop can step past UINT32_MAX and end. Each step of 16411
        // gives about 262,000 bit patterns, including NaN patterns, reinterpreted as floats by
        // memcpy.
        float v;
        const uint32_t b = static_cast<uint32_t>(bits);
        std::memcpy(&v, &b, sizeof v);
        values.push_back(v);
    }
    // Halfway cases of the sixth decimal (k / 128 and k / 2^m) and of six significant digits.
    for (int k = -3000; k <= 3000; ++k) {
        // k / 128 and k / 1024 are exact in float and end in a 5 beyond the sixth decimal, for
        // example 1 / 128 = 0.0078125. This checks that %f ties round the same way.
        values.push_back(static_cast<float>(k) / 128.0f);
        values.push_back(static_cast<float>(k) / 1024.0f);
        values.push_back(static_cast<float>(k) * 0.5f);
        // Values such as 100002.5 and 1234.125 are exact ties at the sixth significant digit that
        // %g keeps.
        values.push_back(static_cast<float>(k) * 0.25f + 100000.0f);
        values.push_back(static_cast<float>(k) * 0.03125f + 1234.0f);
    }
    // Around every power of ten a row can hold, and the ends of the float range.
    for (int e = -45; e <= 38; ++e) {
        // For e = -45 the float power rounds to the smallest denormal; the 40 steps down and 80 up
        // then cross p for both signs.
        const float p = std::pow(10.0f, static_cast<float>(e));
        float v = p;
        for (int i = 0; i < 40; ++i) {
            v = std::nextafter(v, 0.0f);
        }
        for (int i = 0; i < 80; ++i, v = std::nextafter(v, INFINITY)) {
            values.push_back(v);
            values.push_back(-v);
        }
        // These factors straddle 0.9999995, where rounding to six significant digits carries into
        // the next power of ten.
        values.push_back(p * 0.99999949f);
        values.push_back(p * 0.9999995f);
        values.push_back(p * 0.99999951f);
    }
    // Around every power of two, where a float's binary exponent changes.
    for (int e = -149; e <= 127; ++e) {
        // Exponents -149 to 127 run from the smallest denormal to the largest power of two a float
        // holds.
        const float p = std::ldexp(1.0f, e);
        for (float v : {std::nextafter(p, 0.0f), p, std::nextafter(p, INFINITY)}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    values.push_back(0.0f);
    values.push_back(-0.0f);
    values.push_back(std::numeric_limits<float>::max());
    values.push_back(std::numeric_limits<float>::denorm_min());
    values.push_back(INFINITY);
    values.push_back(-INFINITY);
    // Reports stop after 20 mismatches so one systematic error does not flood the output.
    int wrong = 0;
    for (float v : values) {
        char fixed[512];
        char general[64];
        // Floats are passed as double, as printf's variadic promotion does anyway. The %f of
        // FLT_MAX needs about 47 bytes, far below the 512 here.
        std::snprintf(fixed, sizeof fixed, "%f", static_cast<double>(v));
        std::snprintf(general, sizeof general, "%g", static_cast<double>(v));
        const std::string converter = XColumn(v, CsvRowStyle::Converter);
        const std::string saver = XColumn(v, CsvRowStyle::Saver);
        // The converter's coordinate must equal %f and the saver's must equal %g, byte for byte,
        // including inf and nan spellings.
        if (converter != fixed || saver != general) {
            ADD_FAILURE() << std::hexfloat << v << ": " << converter << " / " << saver
                          << ", printf: " << fixed << " / " << general;
            if (++wrong == 20) {
                break;
            }
        }
    }
}

// Every integer field of both row forms against printf with the forms the rows are defined by:
// each width around every power of ten, the ends of each type, every byte value.
TEST(CsvFormat, IntegerFieldsAreWhatPrintfWrites)
{
    std::vector<uint64_t> values = {0,          UINT32_MAX,          uint64_t{INT32_MAX} + 1,
                                    UINT64_MAX, uint64_t{INT64_MAX}, uint64_t{INT64_MAX} + 1};
    // p runs over 1, 10, … 10^18. The next multiply would exceed UINT64_MAX / 10 and end the loop,
    // and 10 * p - 1 at 10^18 still fits.
    for (uint64_t p = 1; p <= UINT64_MAX / 10; p *= 10) {
        for (uint64_t v : {p - 1, p, p + 1, 2 * p - 1, 9 * p + 1, 10 * p - 1}) {
            values.push_back(v);
            // 0 - v wraps to 2^64 - v, which is huge unsigned and negative when read as signed.
            // The shifted and masked forms put the same edges into 32-bit fields.
            values.push_back(0 - v);
            values.push_back(v >> 32);
            values.push_back(0 - (v & 0xFFFFFFFFu));
        }
    }
    int wrong = 0;
    for (size_t i = 0; i < values.size() && wrong < 20; ++i) {
        const uint64_t v = values[i];
        // Fields derive from v and the index i, so byte fields cycle through all values and
        // timestamp_type covers 0 to 4, including the split form 3 and the signed form 4.
        PclPointDetail p = Point(0.5f, -2.0f, 1e-3f, static_cast<uint8_t>(i * 7));
        p.version = static_cast<uint8_t>(v);
        p.slot = static_cast<uint8_t>(i);
        p.lidar_id = static_cast<uint8_t>(255 - i);
        p.reserved = static_cast<uint8_t>(v >> 8);
        p.error_code = static_cast<uint32_t>(v ^ (v >> 32));
        p.timestamp_type = static_cast<uint8_t>(i % 5);
        p.data_type = static_cast<uint8_t>(i * 13);
        for (int k = 0; k < 8; ++k) {
            p.timestamp[k] = static_cast<uint8_t>(v >> (8 * k));
        }
        p.tag = static_cast<uint8_t>(i * 31);
        p.ori_x = static_cast<int32_t>(static_cast<uint32_t>(v));
        p.ori_y = static_cast<int32_t>(static_cast<uint32_t>(v >> 32));
        // The negation is done in unsigned arithmetic, so it wraps instead of overflowing on
        // INT32_MIN.
        p.ori_z = static_cast<int32_t>(0u - static_cast<uint32_t>(p.ori_x));
        p.ori_radius = static_cast<uint32_t>(v);
        p.ori_theta = static_cast<uint32_t>(v >> 32);
        p.ori_phi = static_cast<uint32_t>(i);
        for (CsvRowStyle style : {CsvRowStyle::Saver, CsvRowStyle::Converter}) {
            const bool saver = style == CsvRowStyle::Saver;
            char ts[64];
            // The timestamp bytes are v's little-endian bytes, so v >> 32 is the upper 32-bit part
            // that type 3 prints last.
            if (p.timestamp_type == 3) {
                std::snprintf(ts, sizeof ts, "%u-%u-%u-%u-%u", p.timestamp[0], p.timestamp[1],
                              p.timestamp[2], p.timestamp[3], static_cast<uint32_t>(v >> 32));
            } else if (saver && p.timestamp_type == 4) {
                std::snprintf(ts, sizeof ts, "%lld", static_cast<long long>(v));
            } else {
                std::snprintf(ts, sizeof ts, "%llu", static_cast<unsigned long long>(v));
            }
            char want[kCsvMaxRowSize];
            // The expected row is built from the fields by printf alone: lowercase hex and %g
            // coordinates for the saver, uppercase hex and %f for the converter.
            std::snprintf(
                want, sizeof want,
                saver ? "%u,%u,%u,%u,0x%08x,%u,%u,%s,0.5,-2,0.001,%u,%u,%d,%d,%d,%u,%u,%u\r\n"
                      : "%u,%u,%u,%u,0x%08X,%u,%u,%s,0.500000,-2.000000,0.001000,%u,%u,%d,"
                        "%d,%d,%u,%u,%u\r\n",
                p.version, p.slot, p.lidar_id, p.reserved, p.error_code, p.timestamp_type,
                p.data_type, ts, p.reflectivity, p.tag, p.ori_x, p.ori_y, p.ori_z, p.ori_radius,
                p.ori_theta, p.ori_phi);
            const std::string got = Row(p, style);
            if (got != want) {
                ADD_FAILURE() << "value " << v << (saver ? " saver" : " converter") << ": " << got
                              << " printf: " << want;
                ++wrong;
            }
        }
    }
}

// The savers' pipeline: blocks are taken in order in the caller's thread, a block is made only
// once the block that used its slot before has been taken, and a failed take ends the run.
TEST(OrderedBlocks, TakenInOrderWithBoundedSlotsAndStoppedByAFailedTake)
{
    struct Case {
        size_t jobs;
        unsigned helpers;
        size_t inFlight;
        size_t failAt;  // the take that fails, or SIZE_MAX
    };
    // The cases cover many jobs, only two slots, fewer jobs than slots, a failing take mid-run,
    // zero helpers, and a single job.
    const Case cases[] = {{1000, 7, 14, SIZE_MAX}, {1000, 3, 2, SIZE_MAX}, {5, 8, 16, SIZE_MAX},
                          {300, 4, 8, 123},        {300, 0, 8, 17},        {1, 4, 8, SIZE_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.jobs) + " jobs, " + std::to_string(c.helpers) + " helpers, " +
                     std::to_string(c.inFlight) + " in flight");
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<size_t> taken{0};
        std::atomic<size_t> madeTooEarly{0};
        std::atomic<size_t> madeAfterStop{0};
        // madeJob records which job last filled each slot. A take that finds another job in its
        // slot shows the slot was reused too early.
        std::vector<size_t> madeJob(c.inFlight, SIZE_MAX);
        std::vector<size_t> order;
        bool wrongThreadOrSlot = false;
        const bool ok = RunInOrder(
            c.jobs, c.helpers, c.inFlight,
            [&](size_t i, size_t slot) {
                const size_t done = taken.load();
                // Job i may be made only after job i - inFlight, the slot's previous user, has
                // been taken. For example, with inFlight 14, job 20 needs taken of at least 7;
                // done = 6 counts as too early. This check is skipped without helpers.
                if (done + c.inFlight <= i && c.helpers > 0) {
                    ++madeTooEarly;
                }
                // Once take failAt fails, jobs already under way may finish, but none at failAt +
                // inFlight or later may start. With failAt 123 and inFlight 8, job 131 must never
                // be made.
                if (c.failAt != SIZE_MAX && i >= c.failAt + c.inFlight) {
                    ++madeAfterStop;
                }
                madeJob[slot] = i;
            },
            [&](size_t i, size_t slot) {
                // A take must run on the caller's thread and, with helpers, use slot i % inFlight.
                wrongThreadOrSlot = wrongThreadOrSlot || std::this_thread::get_id() != caller ||
                                    (c.helpers > 0 && slot != i % c.inFlight) || madeJob[slot] != i;
                order.push_back(i);
                // taken is published after the take so make calls in other threads see how far
                // consumption has reached.
                taken.store(i + 1);
                return i != c.failAt;
            });
        // All jobs are taken, or jobs 0 through failAt inclusive when one fails; min guards a
        // failAt beyond the job count.
        const size_t expected = std::min(c.jobs, c.failAt == SIZE_MAX ? c.jobs : c.failAt + 1);
        EXPECT_EQ(ok, c.failAt == SIZE_MAX);
        ASSERT_EQ(order.size(), expected);
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(order[i], i);
        }
        EXPECT_FALSE(wrongThreadOrSlot);
        EXPECT_EQ(madeTooEarly.load(), 0u);
        EXPECT_EQ(madeAfterStop.load(), 0u);
    }
}

TEST(CsvSaver, WritesTheHeaderAndOneRowPerRecordInOrder)
{
    QTemporaryDir dir;
    CsvSaverImpl saver;
    const QString path = dir.filePath("points.csv");
    saver.SetFileName(path);
    const std::vector<PclPointDetail> points = {Point(1.5f, 2.0f, 3.0f, 10),
                                                Point(-1.0f, 0.5f, 0.25f, 90)};
    // Save returns 1 on success and -1 on failure.
    ASSERT_EQ(saver.Save(points), 1);
    EXPECT_EQ(ReadText(path),
              std::string(kCsvSaverHeader) +
                  "5,1,2,0,0x80a1b2c3,1,2,1234567890123,1.5,2,3,10,3,1500,-1,100250,0,0,0\r\n"
                  "5,1,2,0,0x80a1b2c3,1,2,1234567890123,-1,0.5,0.25,90,3,1500,-1,100250,0,0,0\r\n");

    SCOPED_TRACE("an empty set makes no file and leaves an earlier one alone");
    // An empty point set returns -1 without touching the file written above.
    EXPECT_EQ(saver.Save({}), -1);
    EXPECT_TRUE(QFileInfo::exists(path));
    saver.SetFileName(dir.filePath("missing/x.csv"));
    // A path under a directory that does not exist cannot be opened, so Save returns -1.
    EXPECT_EQ(saver.Save(points), -1);
}

// Saves large enough to be built in blocks on several threads give the bytes of one record
// after the other.
TEST(PointSavers, LargeSavesAreTheRowsAndRecordsInOrder)
{
    QTemporaryDir dir;
    // 400000 points is meant to push both savers into building blocks on several threads. The
    // expected bytes are built here one point at a time for comparison.
    std::vector<PclPointDetail> points(400000);
    for (size_t i = 0; i < points.size(); ++i) {
        points[i] = Point(static_cast<float>(i) * 0.0137f - 2000.0f,
                          static_cast<float>(i % 1000) * -0.25f, static_cast<float>(i % 77) * 3e-4f,
                          static_cast<uint8_t>(i), static_cast<uint8_t>(i % 5));
        // i % 6 also reaches timestamp types 3, 4 and 5, so every timestamp form appears in the
        // large file.
        points[i].timestamp_type = static_cast<uint8_t>(i % 6);
    }
    std::string csv = CsvHeader(CsvRowStyle::Saver);
    // The expected LAS file starts with a header-sized gap. EncodeLasHeader fills it last, once
    // the count and bounds of every point are known.
    std::vector<uint8_t> las(kLasHeaderSize);
    LasBounds bounds;
    for (const PclPointDetail& p : points) {
        csv += Row(p, CsvRowStyle::Saver);
        // Bounds are kept in whole millimetres, the same integers the records hold.
        const int32_t x = MetresToMillimetres(p.x);
        const int32_t y = MetresToMillimetres(p.y);
        const int32_t z = MetresToMillimetres(p.z);
        uint8_t record[kLasPointRecordSize];
        EncodeLasPoint(x, y, z, p.reflectivity, p.device_index, record);
        las.insert(las.end(), record, record + sizeof record);
        bounds.Add(x, y, z);
    }
    EncodeLasHeader(static_cast<uint32_t>(points.size()), bounds, las.data());

    CsvSaverImpl csvSaver;
    csvSaver.SetFileName(dir.filePath("large.csv"));
    ASSERT_EQ(csvSaver.Save(points), 1);
    // Comparing inside EXPECT_TRUE means a mismatch does not print both multi-megabyte files.
    EXPECT_TRUE(ReadText(dir.filePath("large.csv")) == csv);
    LasSaverImpl lasSaver;
    lasSaver.SetFileName(dir.filePath("large.las"));
    ASSERT_EQ(lasSaver.Save(points), 1);
    EXPECT_TRUE(ReadBytes(dir.filePath("large.las")) == las);
}

TEST(LasFormat, ReflectivityRamp)
{
    struct Case {
        int refl;
        Rgb8 want;
    };
    // The cases sit on either side of the colour band edges at 30, 90 and 150. For example, 29
    // gives green 246 just short of cyan, and 89 leaves blue at 4 just short of pure green.
    const Case cases[] = {{0, {0, 0, 255}},     {29, {0, 246, 255}}, {30, {0, 255, 255}},
                          {89, {0, 255, 4}},    {90, {0, 255, 0}},   {149, {250, 255, 0}},
                          {150, {255, 252, 0}}, {255, {255, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refl);
        const Rgb8 got = ReflectivityToRgb(static_cast<uint8_t>(c.refl));
        EXPECT_EQ(got.r, c.want.r);
        EXPECT_EQ(got.g, c.want.g);
        EXPECT_EQ(got.b, c.want.b);
    }
}

TEST(LasFormat, MetresToMillimetresTruncatesAndSaturates)
{
    struct Case {
        const char* why;
        float metres;
        int32_t want;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"plain", 1.234f, 1234},
        {"negative", -2.0f, -2000},
        {"truncated toward zero", -0.0015f, -1},
        {"NaN", std::nanf(""), 0},
        {"beyond the range", 3e6f, INT32_MAX},
        {"below the range", -3e6f, INT32_MIN},
        {"infinity", inf, INT32_MAX},
        {"minus infinity", -inf, INT32_MIN},
        {"just inside", 2147483.5f, 2147483520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(MetresToMillimetres(c.metres), c.want);
    }
}

TEST(LasSaver, OnePointFileMatchesTheLayout)
{
    QTemporaryDir dir;
    LasSaverImpl saver;
    const QString path = dir.filePath("one.las");
    saver.SetFileName(path);
    // Reflectivity 29 and device 7 are chosen so the record shows the ramp colour (0, 246, 255)
    // and the point source id.
    ASSERT_EQ(saver.Save({Point(1.234f, -2.0f, 0.5f, 29, 7)}), 1);

    GoldenBytes want;
    want.Text("LASF", 4)     // signature
        .U16(0)              // file source id
        .U16(0)              // global encoding
        .Fill(0, 16)         // project id
        .U8(1)               // version major
        .U8(2)               // version minor
        .Fill(0, 32)         // system identifier
        .Fill(0, 32)         // generating software
        .U16(0)              // creation day
        .U16(0)              // creation year
        .U16(227)            // header size
        .U32(227)            // offset to point data
        .U32(0)              // variable length records
        .U8(2)               // point data format
        .U16(26)             // point record length
        .U32(1)              // point count
        .Fill(0, 20)         // points by return
        .F64(0.001)          // x scale
        .F64(0.001)          // y scale
        .F64(0.001)          // z scale
        .F64(0)              // x offset
        .F64(0)              // y offset
        .F64(0)              // z offset
        .F64(1234 * 0.001)   // max x
        .F64(1234 * 0.001)   // min x
        .F64(-2000 * 0.001)  // max y
        .F64(-2000 * 0.001)  // min y
        .F64(500 * 0.001)    // max z
        .F64(500 * 0.001);   // min z
    // The header must be exactly 227 bytes, the offset the header itself gives for the point data.
    ASSERT_EQ(want.Size(), 227u);
    // Coordinates are millimetres under the 0.001 scale with zero offset. 0x49 packs return number
    // 1 and number of returns 1 into the low bits and sets the scan direction bit.
    want.I32(1234)   // X
        .I32(-2000)  // Y
        .I32(500)    // Z
        .U16(29)     // intensity
        .U8(0x49)    // return 1 of 1, scan direction
        .U8(0)       // classification
        .U8(0)       // scan angle rank
        .U8(0)       // user data
        .U16(7)      // point source id: the device index
        .U16(0)      // red
        .U16(246)    // green
        .U16(255);   // blue
    EXPECT_EQ(ReadBytes(path), want.Bytes());

    // The independent reader scales the stored millimetres back to metres, so 1234 reads as 1.234.
    const QJsonObject read = ReadLasIndependently(path);
    EXPECT_EQ(read["pointsCount"].toInt(), 1);
    EXPECT_EQ(read["pointsFormatId"].toInt(), 2);
    EXPECT_EQ(Numbers(read["positions"]), (std::vector<double>{1.234, -2.0, 0.5}));
}

TEST(LasSaver, IndependentReaderAgreesOnCountBoundsIntensitiesAndColours)
{
    QTemporaryDir dir;
    LasSaverImpl saver;
    std::vector<PclPointDetail> points;
    for (int i = 0; i < 1000; ++i) {
        // y falls to -0.5 * 6 = -3 and z rises to 0.25 * 49 = 12.25, the minimum and maximum
        // checked below.
        const float x = 5.0f + 95.0f * static_cast<float>(i) / 999.0f;  // 5 m to 100 m
        points.push_back(Point(x, -0.5f * static_cast<float>(i % 7),
                               0.25f * static_cast<float>(i % 50), static_cast<uint8_t>(i % 256),
                               static_cast<uint8_t>(i % 3)));
    }
    struct Case {
        const char* name;
        std::vector<PclPointDetail> points;
    };
    // An empty set still succeeds for LAS: a 227-byte header with count 0 and zero bounds.
    const Case cases[] = {{"many.las", points}, {"empty.las", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        saver.SetFileName(path);
        ASSERT_EQ(saver.Save(c.points), 1);
        // File size is the 227-byte header plus 26 bytes for each point record.
        EXPECT_EQ(QFileInfo(path).size(), static_cast<qint64>(227 + 26 * c.points.size()));
        const QJsonObject read = ReadLasIndependently(path);
        ASSERT_EQ(read["pointsCount"].toInt(), static_cast<int>(c.points.size()));
        if (c.points.empty()) {
            EXPECT_EQ(Numbers(read["mins"]), (std::vector<double>{0, 0, 0}));
            EXPECT_EQ(Numbers(read["maxs"]), (std::vector<double>{0, 0, 0}));
            continue;
        }
        EXPECT_EQ(Numbers(read["mins"]), (std::vector<double>{5.0, -3.0, 0.0}));
        EXPECT_EQ(Numbers(read["maxs"]), (std::vector<double>{100.0, 0.0, 12.25}));
        const std::vector<double> positions = Numbers(read["positions"]);
        const std::vector<double> intensity = Numbers(read["intensity"]);
        const std::vector<double> colours = Numbers(read["colors"]);
        const std::vector<double> classes = Numbers(read["classification"]);
        ASSERT_EQ(positions.size(), 3 * c.points.size());
        // The reader gives four colour numbers per point, and only the first three are compared
        // with the ramp.
        ASSERT_EQ(colours.size(), 4 * c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) {
            const PclPointDetail& p = c.points[i];
            // A tolerance of 0.001 allows for coordinates truncated toward zero to whole
            // millimetres.
            EXPECT_NEAR(positions[3 * i], p.x, 0.001);
            EXPECT_NEAR(positions[3 * i + 1], p.y, 0.001);
            EXPECT_NEAR(positions[3 * i + 2], p.z, 0.001);
            EXPECT_EQ(intensity[i], p.reflectivity);
            EXPECT_EQ(classes[i], 0);
            const Rgb8 rgb = ReflectivityToRgb(p.reflectivity);
            EXPECT_EQ(colours[4 * i], rgb.r);
            EXPECT_EQ(colours[4 * i + 1], rgb.g);
            EXPECT_EQ(colours[4 * i + 2], rgb.b);
        }
    }
}

TEST(LasSaver, UnwritableTargetFails)
{
    QTemporaryDir dir;
    LasSaverImpl saver;
    saver.SetFileName(dir.filePath("missing/x.las"));
    // As with CSV, a target in a missing directory makes Save return -1.
    EXPECT_EQ(saver.Save({Point(1, 2, 3, 4)}), -1);
}
