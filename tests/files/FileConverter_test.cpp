// The recorded-file converter: fixtures typed from the byte layouts, the rows and records the
// test predicts from what it typed, result codes, percent reports and the threaded manager.
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "files/ConverterTask.h"
#include "files/FileConverterManager.h"
#include "golden_bytes.h"
#include "las_check.h"

namespace {

// ---- What a fixture holds, typed field by field ----

struct TReturn {
    int32_t x = 0, y = 0, z = 0;  // mm, Cartesian types
    uint32_t depth = 0;           // mm, spherical types
    uint8_t refl = 0;
    uint8_t tag = 0;
};

// Spherical types with several returns write theta and phi once ahead of the returns; those with
// one return write them after each depth (see Bytes).
struct TPoint {
    uint16_t theta = 0, phi = 0;  // 0.01 degree, spherical types
    std::vector<TReturn> returns;
};

// MakeRecord fills points and MakeRecord10 fills the 1.0 arrays; Bytes reads one set or the other
// by the file's layout. device picks a device record by its position.
struct TRecord {
    uint8_t device = 0;
    uint8_t type = 0;
    uint8_t tsType = 1;
    uint8_t ts[8] = {};
    uint32_t error = 0;
    std::vector<TPoint> points;
    // 1.0 records: floats in metres.
    std::vector<float> v10xyz;
    std::vector<uint8_t> v10refl;
};

// The extrinsic flag and the pose are written only in 1.1 device records. Predict ignores index
// and flag and applies the pose's translation.
struct TDevice {
    std::string code;
    uint8_t index = 0;
    uint8_t flag = 1;
    float pose[6] = {};  // roll, pitch, yaw, x, y, z
};

// Points per record, returns per point, spherical: typed from the data type table.
struct TypeRow {
    int points;
    int returns;
    bool spherical;
    bool tagged;
    int size;  // record size, index byte included
};
// size is 19 header bytes plus the body. For type 0 that is 100 × (12 + 1) + 19 = 1319, and for
// type 8 it is 30 × (4 + 3 × 6) + 19 = 679. Type 6 has no points, only a 24-byte body, which gives
// 43.
const TypeRow kTypes[9] = {
    {100, 1, false, false, 1319}, {100, 1, true, false, 919}, {96, 1, false, true, 1363},
    {96, 1, true, true, 979},     {48, 2, false, true, 1363}, {48, 2, true, true, 787},
    {0, 0, false, false, 43},     {30, 3, false, true, 1279}, {30, 3, true, true, 679}};

// Every field is derived from the point index, the return index and seed, so records with
// different seeds differ. Narrowing casts wrap (a reflectivity of 3 × 99 + seed wraps modulo 256).
// Predict reads the same stored values, so wrapping never makes the prediction disagree.
TRecord MakeRecord(uint8_t device, uint8_t type, int seed)
{
    TRecord r;
    r.device = device;
    r.type = type;
    // Only data type 3 gets timestamp type 3, so that one type covers the dashed timestamp format
    // in Predict.
    r.tsType = static_cast<uint8_t>(type == 3 ? 3 : 1);
    for (int i = 0; i < 8; ++i) {
        r.ts[i] = static_cast<uint8_t>(seed * 13 + i * 31);
    }
    // The top bit sets the error code's high byte, so seed 1 prints as 0x80000001 and all eight
    // hex digits are exercised.
    r.error = 0x80000000u | static_cast<uint32_t>(seed);
    const TypeRow& row = kTypes[type];
    for (int i = 0; i < row.points; ++i) {
        TPoint p;
        p.theta = static_cast<uint16_t>(1000 + 37 * i + seed);
        p.phi = static_cast<uint16_t>(35000 - 53 * i);
        for (int k = 0; k < row.returns; ++k) {
            TReturn t;
            t.x = 1000 * (k + 1) + 17 * i + seed;
            t.y = -2500 + 31 * i - k;
            t.z = 123 * i - 4000;
            t.depth = static_cast<uint32_t>(10000 * (k + 1) + 7 * i + seed);
            t.refl = static_cast<uint8_t>(3 * i + 60 * k + seed);
            // Untagged types leave tag at 0, and that 0 is also the predicted Tag column.
            t.tag = row.tagged ? static_cast<uint8_t>(i % 5 + k) : 0;
            p.returns.push_back(t);
        }
        r.points.push_back(p);
    }
    return r;
}

// A 1.0 record always has 100 points of three floats and a reflectivity. It keeps timestamp type 1
// from the default and sets only the first timestamp byte.
TRecord MakeRecord10(uint8_t device, int seed)
{
    TRecord r;
    r.device = device;
    r.type = 0;
    r.error = static_cast<uint32_t>(seed);
    r.ts[0] = static_cast<uint8_t>(seed);
    for (int i = 0; i < 100; ++i) {
        r.v10xyz.push_back(0.25f * i + seed);
        r.v10xyz.push_back(-1.5f - 0.125f * i);
        r.v10xyz.push_back(0.001f * i);
        r.v10refl.push_back(static_cast<uint8_t>(2 * i + seed));
    }
    return r;
}

std::vector<uint8_t> Bytes(const TRecord& r, bool v10)
{
    GoldenBytes b;
    // The 19-byte record header: device, four fixed bytes, error, timestamp type, data type, then
    // the eight timestamp bytes. Predict expects the fixed bytes 5, 1, 2, 0 as the first four CSV
    // columns.
    b.U8(r.device).U8(5).U8(1).U8(2).U8(0).U32(r.error).U8(r.tsType).U8(r.type);
    for (uint8_t t : r.ts) {
        b.U8(t);
    }
    if (v10) {
        // A 1.0 body is 100 × 13 bytes and is not checked against kTypes.
        for (int i = 0; i < 100; ++i) {
            b.F32(r.v10xyz[3 * i]).F32(r.v10xyz[3 * i + 1]).F32(r.v10xyz[3 * i + 2]);
            b.U8(r.v10refl[i]);
        }
        return b.Bytes();
    }
    const TypeRow& row = kTypes[r.type];
    if (r.type == 6) {
        // Type 6 has no points in kTypes, so these 24 filler bytes are its whole body.
        b.Fill(0x5A, 24);
    }
    for (const TPoint& p : r.points) {
        // Spherical points with several returns write their angles once here; single-return ones
        // write them after each depth below.
        if (row.spherical && row.returns > 1) {
            b.U16(p.theta).U16(p.phi);
        }
        for (const TReturn& t : p.returns) {
            if (row.spherical) {
                b.U32(t.depth);
                if (row.returns == 1) {
                    b.U16(p.theta).U16(p.phi);
                }
            } else {
                b.I32(t.x).I32(t.y).I32(t.z);
            }
            b.U8(t.refl);
            if (row.tagged) {
                b.U8(t.tag);
            }
        }
    }
    // This check holds kTypes and the writer to each other: a body that disagrees with its row
    // fails here, before any conversion runs.
    EXPECT_EQ(b.Size(), static_cast<size_t>(row.size)) << "type " << int{r.type};
    return b.Bytes();
}

// A frame: the records of one frame, or raw bytes appended behind them.
struct TFrame {
    std::vector<TRecord> records;
    std::vector<uint8_t> trailing;
};

struct Fixture {
    // V11 and V10Quend share the signature and differ in the version bytes. V10Tuv has another
    // signature and leaves a gap before the first frame.
    enum Layout { V11, V10Quend, V10Tuv } layout = V11;
    std::vector<TDevice> devices;
    std::vector<TFrame> frames;
    size_t cutTail = 0;  // bytes cut off the end of the file
};

// Lays out the whole file: the file header, one device record per TDevice, then each frame as a
// frame header followed by its records' bytes and any trailing bytes.
std::vector<uint8_t> FileBytes(const Fixture& f)
{
    GoldenBytes b;
    const bool v10 = f.layout != Fixture::V11;
    if (f.layout == Fixture::V11) {
        b.Text("quend_tech", 16).U8(1).U8(1).U8(0).U8(0).U32(0xAC0EA767).U32(50);
        b.U8(static_cast<uint32_t>(f.devices.size()));
    } else if (f.layout == Fixture::V10Quend) {
        // The 1.0 header: 16 + 4 + 4 + 1 = 25 bytes, the size the damaged-file cases offset from.
        b.Text("quend_tech", 16).U8(1).U8(0).U8(0).U8(0).U32(0);
        b.U8(static_cast<uint32_t>(f.devices.size()));
    } else {
        // 44-byte header naming the first frame's offset: behind a 100-byte gap.
        const uint32_t first = static_cast<uint32_t>(45 + 58 * f.devices.size() + 100);
        b.Text("tuv_V1.0", 16).U32(first).Fill(0, 24);
        b.U8(static_cast<uint32_t>(f.devices.size()));
    }
    for (const TDevice& d : f.devices) {
        // Code, an empty 16-byte field, the index byte and a 1. 1.1 adds the flag and six floats
        // (59 bytes in all), while 1.0 pads with 24 zero bytes to 58.
        b.Text(d.code, 16).Text("", 16).U8(d.index).U8(1);
        if (!v10) {
            b.U8(d.flag);
        }
        if (v10) {
            b.Fill(0, 24);  // not read
            continue;
        }
        for (float v : d.pose) {
            b.F32(v);
        }
    }
    if (f.layout == Fixture::V10Tuv) {
        b.Fill(0xEE, 100);
    }
    int64_t index = 0;
    for (const TFrame& frame : f.frames) {
        std::vector<uint8_t> payload;
        for (const TRecord& r : frame.records) {
            const std::vector<uint8_t> rb = Bytes(r, v10);
            payload.insert(payload.end(), rb.begin(), rb.end());
        }
        payload.insert(payload.end(), frame.trailing.begin(), frame.trailing.end());
        const int64_t at = static_cast<int64_t>(b.Size());
        // A frame header holds the frame's own offset and the offset just past it. In 1.1 a
        // running frame index follows (24 bytes). In 1.0 come 8 zero bytes, the record count and a
        // zero word (32 bytes); the count excludes trailing bytes.
        const int64_t header = v10 ? 32 : 24;
        b.I64(at).I64(at + header + static_cast<int64_t>(payload.size()));
        if (v10) {
            b.Fill(0, 8).U32(static_cast<uint32_t>(frame.records.size())).U32(0);
        } else {
            b.I64(index++);
        }
        b.Append(payload);
    }
    std::vector<uint8_t> bytes = b.Bytes();
    // cutTail takes bytes off the end, which damages only the last frame.
    bytes.resize(bytes.size() - f.cutTail);
    return bytes;
}

// ---- The rows and records the test expects ----

struct Expected {
    // text holds the 19 CSV columns, with columns 8 to 10 left empty. xyz holds metres after the
    // pose; refl gives the LAS intensity and colour.
    std::vector<std::string> text;  // every column; 8 to 10 compared as numbers
    double xyz[3];
    uint8_t refl;
    bool spherical;
};

// The format attribute lets the compiler check each call's arguments against its format string.
std::string Str(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Str(const char* fmt, ...)
{
    char buf[128];
    va_list args;
    va_start(args, fmt);
    // Output beyond 127 characters would be cut; every string formatted here is far shorter.
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// Predicts the converter's rows in file order: for each kept record, one row for each return of
// each point.
std::vector<Expected> Predict(const Fixture& f)
{
    const bool v10 = f.layout != Fixture::V11;
    std::vector<Expected> out;
    for (const TFrame& frame : f.frames) {
        for (const TRecord& r : frame.records) {
            // The device index is the position of the device record, whatever index byte
            // the record carries.
            const TDevice* device = r.device < f.devices.size() ? &f.devices[r.device] : nullptr;
            // 1.1 drops the inertial type 6 and any record whose device byte names no device
            // record. 1.0 keeps every record, even Quend10's device 3 when only one device exists.
            if (!v10 && (device == nullptr || r.type == 6)) {
                continue;
            }
            // The first seven columns: the four fixed header bytes, the error code in hex, the
            // timestamp type and the data type.
            std::vector<std::string> head = {"5",
                                             "1",
                                             "2",
                                             "0",
                                             Str("0x%08X", r.error),
                                             std::to_string(r.tsType),
                                             std::to_string(r.type)};
            uint64_t ts = 0;
            // The eight timestamp bytes read as one little-endian number; bytes 1, 0, 0, 0, 0, 0,
            // 0, 0 give 1.
            for (int i = 7; i >= 0; --i) {
                ts = (ts << 8) | r.ts[i];
            }
            // For timestamp type 3 the first four bytes print one by one and the last four as a
            // single little-endian 32-bit number, all joined by dashes.
            const uint32_t tail = uint32_t{r.ts[4]} | uint32_t{r.ts[5]} << 8 |
                                  uint32_t{r.ts[6]} << 16 | uint32_t{r.ts[7]} << 24;
            head.push_back(r.tsType == 3
                               ? Str("%u-%u-%u-%u-%u", r.ts[0], r.ts[1], r.ts[2], r.ts[3], tail)
                               : Str("%" PRIu64, ts));
            auto add = [&](float x, float y, float z, uint8_t refl, uint8_t tag, bool spherical,
                           uint32_t depth, uint16_t theta, uint16_t phi) {
                Expected e;
                e.text = head;
                // Columns 8 to 10 stay empty because ExpectCsv compares them with xyz numerically.
                e.text.resize(19);
                e.text[11] = std::to_string(refl);
                e.text[12] = std::to_string(tag);
                if (spherical) {
                    e.text[13] = e.text[14] = e.text[15] = "0";
                    e.text[16] = std::to_string(depth);
                    e.text[17] = std::to_string(theta);
                    e.text[18] = std::to_string(phi);
                } else {
                    // The Ori columns of Cartesian rows come from the posed float in metres,
                    // scaled to millimetres and truncated toward zero by the cast.
                    e.text[13] = std::to_string(static_cast<int32_t>(x * 1000.0f));
                    e.text[14] = std::to_string(static_cast<int32_t>(y * 1000.0f));
                    e.text[15] = std::to_string(static_cast<int32_t>(z * 1000.0f));
                    e.text[16] = e.text[17] = e.text[18] = "0";
                }
                e.xyz[0] = x;
                e.xyz[1] = y;
                e.xyz[2] = z;
                e.refl = refl;
                e.spherical = spherical;
                out.push_back(e);
            };
            // 1.0 rows use the stored floats with no pose, tag 0 and the Cartesian column pattern.
            if (v10) {
                for (int i = 0; i < 100; ++i) {
                    add(r.v10xyz[3 * i], r.v10xyz[3 * i + 1], r.v10xyz[3 * i + 2], r.v10refl[i], 0,
                        false, 0, 0, 0);
                }
                continue;
            }
            // The poses of these fixtures translate only, so the transform is a float add.
            const float* t = device->pose + 3;
            const TypeRow& row = kTypes[r.type];
            for (const TPoint& p : r.points) {
                for (const TReturn& ret : p.returns) {
                    if (row.spherical) {
                        // Depth goes from millimetres to metres and the angles from hundredths of
                        // a degree to radians. Then x = cos φ sin θ d, y = sin φ sin θ d and z =
                        // cos θ d, so theta 9000 with phi 0 puts the point on the x axis at
                        // distance d.
                        const double d = ret.depth / 1000.0;
                        const double th = p.theta / 100.0 * M_PI / 180.0;
                        const double ph = p.phi / 100.0 * M_PI / 180.0;
                        add(static_cast<float>(std::cos(ph) * std::sin(th) * d + t[0]),
                            static_cast<float>(std::sin(ph) * std::sin(th) * d + t[1]),
                            static_cast<float>(std::cos(th) * d + t[2]), ret.refl, ret.tag, true,
                            ret.depth, p.theta, p.phi);
                    } else {
                        // Each axis is narrowed to float before the pose is added, so the add is
                        // done in float.
                        add(static_cast<float>(ret.x / 1000.0) + t[0],
                            static_cast<float>(ret.y / 1000.0) + t[1],
                            static_cast<float>(ret.z / 1000.0) + t[2], ret.refl, ret.tag, false, 0,
                            0, 0);
                    }
                }
            }
        }
    }
    return out;
}

// The reflectivity ramp, typed from its table.
void Ramp(int r, int rgb[3])
{
    // A piecewise ramp: blue to cyan below 30, cyan to green below 90, green to yellow below 150,
    // then yellow toward red. Integer division truncates: r = 15 gives green 3825 / 30 = 127, and
    // r = 120 gives red (30600 - 22950) / 60 = 127.
    if (r < 30) {
        rgb[0] = 0, rgb[1] = r * 255 / 30, rgb[2] = 255;
    } else if (r < 90) {
        rgb[0] = 0, rgb[1] = 255, rgb[2] = (90 - r) * 255 / 60;
    } else if (r < 150) {
        rgb[0] = (r * 255 - 22950) / 60, rgb[1] = 255, rgb[2] = 0;
    } else {
        rgb[0] = 255, rgb[1] = (255 - r) * 255 / 106, rgb[2] = 0;
    }
}

// Compared verbatim with the CSV's first line, including the spaces before Data Type.
const char kConverterHeader[] =
    "Version,Slot ID,LiDAR Index,Rsvd,Error Code,Timestamp Type,     Data Type,Timestamp,X,Y,Z,"
    "Reflectivity,Tag,Ori_x,Ori_y,Ori_z,Ori_radius,Ori_theta,Ori_phi";

class FileConverterTest : public ::testing::Test {
protected:
    // Every call with the default name overwrites the same file in the test's temporary directory.
    QString Write(const std::vector<uint8_t>& bytes, const QString& name = "f.vrk")
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    struct Run {
        // -100 marks a run in which no result signal arrived.
        int result = -100;
        std::vector<int> percents;
    };

    // One conversion in this thread, as the converter thread runs it.
    Run Convert(ConvertType type, const QString& source, const QString& target,
                uint64_t limit = kConvertMaxPointCount, const std::atomic<bool>* stop = nullptr,
                uint32_t threads = 0)
    {
        // The handler runs in this thread, so both spies hold every emission once
        // MsgStartConvertHandle returns.
        ConverterTask task(stop);
        QSignalSpy percent(&task, &ConverterTask::MsgConvertPercent);
        QSignalSpy error(&task, &ConverterTask::MsgConvertError);
        ConvertRequest request;
        request.type = static_cast<int32_t>(type);
        request.sourcePath = source;
        request.targetPath = target;
        request.pointLimit = limit;
        request.threads = threads;
        task.MsgStartConvertHandle(request);
        Run run;
        EXPECT_EQ(error.size(), 1) << "every start ends with exactly one result";
        if (!error.isEmpty()) {
            // The result code is the first argument of the single result signal.
            run.result = error.at(0).at(0).toInt();
        }
        for (const QList<QVariant>& args : percent) {
            run.percents.push_back(args.at(0).toInt());
        }
        return run;
    }

    // Rows of a converter CSV file, the header checked and dropped.
    std::vector<QStringList> ReadCsv(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QString all = QString::fromLatin1(f.readAll());
        // Every line ends in CRLF, the last one included, so the split leaves one empty string at
        // the end, which removeLast drops.
        EXPECT_TRUE(all.endsWith("\r\n"));
        QStringList lines = all.split("\r\n");
        lines.removeLast();
        std::vector<QStringList> rows;
        EXPECT_FALSE(lines.isEmpty());
        if (lines.isEmpty()) {
            return rows;
        }
        EXPECT_EQ(lines.first().toStdString(), kConverterHeader);
        for (int i = 1; i < lines.size(); ++i) {
            rows.push_back(lines[i].split(','));
        }
        return rows;
    }

    void ExpectCsv(const QString& path, const std::vector<Expected>& want)
    {
        const std::vector<QStringList> rows = ReadCsv(path);
        ASSERT_EQ(rows.size(), want.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            ASSERT_EQ(rows[i].size(), 19);
            for (int c = 0; c < 19; ++c) {
                if (c >= 8 && c <= 10) {
                    // Spherical rows pass through trigonometry and get a wider tolerance than
                    // Cartesian rows, which see only float adds. The six-decimal check fixes the
                    // printed form as well as the value.
                    const double tol = want[i].spherical ? 1e-4 : 1.5e-6;
                    EXPECT_NEAR(rows[i][c].toDouble(), want[i].xyz[c - 8], tol) << "column " << c;
                    EXPECT_EQ(rows[i][c].section('.', 1).size(), 6) << "six decimals";
                } else {
                    EXPECT_EQ(rows[i][c].toStdString(), want[i].text[c]) << "column " << c;
                }
            }
        }
    }

    void ExpectLas(const QString& path, const std::vector<Expected>& want)
    {
        const QJsonObject read = ReadLasIndependently(path);
        ASSERT_FALSE(read.isEmpty());
        // pointsFormatId and pointsCount come from the LAS file as ReadLasIndependently reads it,
        // separately from the converter's writer.
        EXPECT_EQ(read["pointsFormatId"].toInt(), 2);
        EXPECT_EQ(read["pointsCount"].toInt(), static_cast<int>(want.size()));
        const std::vector<double> positions = Numbers(read["positions"]);
        const std::vector<double> colours = Numbers(read["colors"]);
        const std::vector<double> intensity = Numbers(read["intensity"]);
        ASSERT_EQ(positions.size(), 3 * want.size());
        ASSERT_EQ(intensity.size(), want.size());
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        // The stride is taken from the colour array's length, so only the first three values of
        // each point are compared, however many the reader returns.
        const size_t colourStride = want.empty() ? 0 : colours.size() / want.size();
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            for (int a = 0; a < 3; ++a) {
                // Millimetres truncated toward zero.
                EXPECT_NEAR(positions[3 * i + a], want[i].xyz[a], 0.0011) << "axis " << a;
                lo[a] = std::min(lo[a], positions[3 * i + a]);
                hi[a] = std::max(hi[a], positions[3 * i + a]);
            }
            // The LAS intensity must equal the reflectivity, which also picks the ramp colour
            // checked below.
            EXPECT_EQ(intensity[i], want[i].refl);
            int rgb[3];
            Ramp(want[i].refl, rgb);
            ASSERT_GE(colourStride, 3u);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(colours[colourStride * i + c], rgb[c]);
            }
        }
        // The bounds must equal exactly the extremes of the positions read back, so the header's
        // min and max are tested against the stored points, not the predicted ones.
        if (!want.empty()) {
            EXPECT_EQ(Numbers(read["mins"]), (std::vector<double>{lo[0], lo[1], lo[2]}));
            EXPECT_EQ(Numbers(read["maxs"]), (std::vector<double>{hi[0], hi[1], hi[2]}));
        }
    }

    QTemporaryDir m_dir;
};

// Only the translation is set; a test that needs rotation writes pose[0] to pose[2] afterwards.
TDevice Device(const char* code, uint8_t index, uint8_t flag, float x, float y, float z)
{
    TDevice d;
    d.code = code;
    d.index = index;
    d.flag = flag;
    d.pose[3] = x;
    d.pose[4] = y;
    d.pose[5] = z;
    return d;
}

// Data types 0 to 8 of two devices (one with its extrinsic flag off, both posed), the inertial
// record among them, over three frames; the last frame ends at the end of the file.
Fixture AllTypes11()
{
    Fixture f;
    f.devices = {Device("3GGDJ6K00100101", 1, 0, 1.0f, -2.0f, 0.5f),
                 Device("0TFDFG700601881", 0, 1, 0.0f, 0.0f, 0.0f)};
    f.frames.resize(3);
    // Types go round-robin into the frames and alternate between the devices. Frame 0 holds types
    // 0, 3 and 6, frame 1 holds 1, 4 and 7, and frame 2 holds 2, 5 and 8, each with seed type + 1.
    // Predict applies device 0's pose even though its flag is 0.
    for (uint8_t type = 0; type <= 8; ++type) {
        f.frames[type % 3].records.push_back(MakeRecord(type % 2, type, type + 1));
    }
    return f;
}

Fixture Quend10()
{
    Fixture f;
    f.layout = Fixture::V10Quend;
    f.devices = {Device("1PQRS", 0, 0, 5.0f, 5.0f, 5.0f)};
    // Three frames with the middle one empty. The second record names device 3 of a single device
    // and is still expected in 1.0.
    f.frames = {
        {{MakeRecord10(0, 1), MakeRecord10(3, 2)}, {}}, {{}, {}}, {{MakeRecord10(0, 3)}, {}}};
    return f;
}

TEST_F(FileConverterTest, EveryFixtureConvertsToTheRowsAndRecordsItsRecordsPredict)
{
    // Device records whose index bytes name no position: records use the record at their
    // index's position all the same.
    Fixture reindexed = AllTypes11();
    // Predict looks devices up by position, so changing the index bytes leaves the expected rows
    // the same.
    reindexed.devices[0].index = 9;
    reindexed.devices[1].index = 7;
    Fixture empty = AllTypes11();
    empty.frames.clear();
    struct Case {
        const char* why;
        Fixture fixture;
    };
    const Case cases[] = {
        {"1.1: data types 0-8, inertial skipped, poses with and without the flag", AllTypes11()},
        {"1.0 quend_tech: stored floats, no transform, empty frame", Quend10()},
        {"1.1: device records taken by position, not by their index byte", reindexed},
        {"1.1 without frames: only the header", empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString source = Write(FileBytes(c.fixture));
        const std::vector<Expected> want = Predict(c.fixture);
        const Run csv = Convert(ConvertType::Csv, source, m_dir.filePath("out.csv"));
        EXPECT_EQ(csv.result, 0);
        ExpectCsv(m_dir.filePath("out.csv"), want);
        const Run las = Convert(ConvertType::Las, source, m_dir.filePath("out.las"));
        EXPECT_EQ(las.result, 0);
        ExpectLas(m_dir.filePath("out.las"), want);
    }
}

TEST_F(FileConverterTest, ResultCodesAndWhatEachLeavesBehind)
{
    Fixture cut = AllTypes11();
    cut.cutTail = 10;
    // A record header of data type 9, then a whole record behind it in the same frame.
    Fixture typeNine = AllTypes11();
    // A record header with data type 9 at byte 10. Predict sees only frame 1's typed records, so
    // neither these bytes nor the whole type 0 record appended behind them may produce a row.
    typeNine.frames[1].trailing = {0, 5, 1, 2, 0, 0, 0, 0, 0, 1, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> behind = Bytes(MakeRecord(0, 0, 50), false);
    typeNine.frames[1].trailing.insert(typeNine.frames[1].trailing.end(), behind.begin(),
                                       behind.end());
    Fixture noBlock = AllTypes11();
    // Only devices 0 and 1 exist, so Predict drops this record and its expectation equals
    // AllTypes11's.
    noBlock.frames[0].records.push_back(MakeRecord(2, 0, 60));  // index == number of blocks
    Fixture v12 = AllTypes11();
    Fixture v10Damaged = Quend10();

    std::vector<uint8_t> v12Bytes = FileBytes(v12);
    v12Bytes[17] = 2;  // version 1.2.0.0
    std::vector<uint8_t> badCount = FileBytes(v10Damaged);
    // 25 header bytes and one 58-byte device record, then 24 bytes into the first frame header
    // (two offsets and 8 zero bytes) is its record count.
    badCount[25 + 58 + 24] = 3;  // first frame's packet count says 3, holds 2
    std::vector<uint8_t> shortBlock = FileBytes(Quend10());
    // 60 bytes keep the 25-byte header and only 35 of the 58-byte device record.
    shortBlock.resize(60);
    Fixture tuv = Quend10();
    tuv.layout = Fixture::V10Tuv;

    // The predicted rows of the frames that stay whole.
    Fixture cutKept = cut;
    // The last frame ends at the end of the file, so cutting 10 bytes damages only that frame; the
    // expected rows are those of the frames before it.
    cutKept.frames.pop_back();
    Fixture noBlockKept = AllTypes11();

    struct Case {
        const char* why;
        std::vector<uint8_t> source;
        int want;
        bool targetKept;
        std::vector<Expected> rows;
    };
    const Case cases[] = {
        {"whole 1.1 file", FileBytes(AllTypes11()), 0, true, Predict(AllTypes11())},
        {"last frame cut short: the others are kept, the loss reported", FileBytes(cut), 4, true,
         Predict(cutKept)},
        {"undefined data type 9 ends its frame; reported", FileBytes(typeNine), 4, true,
         Predict(typeNine)},
        {"record of a device without a block is left out; reported", FileBytes(noBlock), 4, true,
         Predict(noBlockKept)},
        {"not a recorded file", std::vector<uint8_t>(200, 'x'), 3, false, {}},
        {"quend_tech 1.2.0.0 is not recognised", v12Bytes, 3, false, {}},
        {"1.0 device block cut short", shortBlock, 3, false, {}},
        {"tuv_V1.0 is version 1.0 but fails the signature test", FileBytes(tuv), 3, false, {}},
        {"1.0 packet count that disagrees with the frame ends the walk", badCount, 4, true, {}},
    };
    for (const Case& c : cases) {
        for (ConvertType type : {ConvertType::Csv, ConvertType::Las}) {
            SCOPED_TRACE(std::string(c.why) + (type == ConvertType::Csv ? " (csv)" : " (las)"));
            const QString source = Write(c.source);
            const QString target = m_dir.filePath("t.out");
            // The target is removed first so the existence check reflects this run alone.
            QFile::remove(target);
            const Run run = Convert(type, source, target);
            EXPECT_EQ(run.result, c.want);
            EXPECT_EQ(QFile::exists(target), c.targetKept);
            if (c.targetKept) {
                if (type == ConvertType::Csv) {
                    ExpectCsv(target, c.rows);
                } else {
                    ExpectLas(target, c.rows);
                }
            }
            if (c.want == 3) {
                // An unrecognised source is refused before any progress is reported.
                EXPECT_TRUE(run.percents.empty());
            }
        }
    }
}

TEST_F(FileConverterTest, PathsThatCannotBeUsed)
{
    const std::vector<uint8_t> bytes = FileBytes(AllTypes11());
    const QString source = Write(bytes);
    struct Case {
        const char* why;
        QString source;
        QString target;
        int want;
    };
    const Case cases[] = {
        {"source missing", m_dir.filePath("missing.vrk"), m_dir.filePath("a.csv"), 1},
        {"target folder missing", source, m_dir.filePath("no/such/a.csv"), 2},
        {"target is the source", source, source, 2},
        {"target is the source by another name", source, m_dir.path() + "/./f.vrk", 2},
    };
    for (const Case& c : cases) {
        for (ConvertType type : {ConvertType::Csv, ConvertType::Las}) {
            SCOPED_TRACE(c.why);
            const Run run = Convert(type, c.source, c.target);
            EXPECT_EQ(run.result, c.want);
            if (c.want == 1) {
                EXPECT_TRUE(run.percents.empty());
            } else {
                // Target errors report a single -1, while a missing source reports nothing at all.
                EXPECT_EQ(run.percents, std::vector<int>{-1});
            }
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.size(), static_cast<qint64>(bytes.size())) << "the source is untouched";
        }
    }
}

TEST_F(FileConverterTest, PointLimitEndsLasWithACompleteFileAndCutsOnlyVersion11Csv)
{
    struct Case {
        const char* why;
        Fixture fixture;
        ConvertType type;
        int want;
        bool cut;  // only the rows or records up to the limit are written
    };
    const Case cases[] = {
        {"1.1 LAS ends with 5 inside the frame", AllTypes11(), ConvertType::Las, 5, true},
        {"1.0 LAS ends with 5", Quend10(), ConvertType::Las, 5, true},
        {"1.1 CSV writes no row past the limit and ends with 0", AllTypes11(), ConvertType::Csv, 0,
         true},
        {"1.0 CSV has no limit", Quend10(), ConvertType::Csv, 0, false},
    };
    const size_t limit = 150;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString source = Write(FileBytes(c.fixture));
        std::vector<Expected> want = Predict(c.fixture);
        const size_t all = want.size();
        // Every fixture predicts more than 150 rows, so each case actually reaches the limit.
        ASSERT_GT(all, limit);
        if (c.cut) {
            want.resize(limit);
        }
        const QString target = m_dir.filePath("limit.out");
        const Run run = Convert(c.type, source, target, limit);
        EXPECT_EQ(run.result, c.want);
        // A run ending in 0 reports 100 last; the LAS runs stopped by the limit end with -1.
        EXPECT_EQ(run.percents.back(), c.want == 0 ? 100 : -1);
        if (c.type == ConvertType::Csv) {
            ExpectCsv(target, want);
        } else {
            ExpectLas(target, want);
        }
        // A limit equal to the total cuts nothing and the run succeeds.
        EXPECT_EQ(Convert(c.type, source, target, all).result, 0) << "exactly the limit is whole";
    }
}

TEST_F(FileConverterTest, PointLimitHoldsInsideRoundsOfTheDensestRecords)
{
    // Frames of one data type 8 record each: 679 bytes for 90 points, fewer bytes a point than
    // any other record. Small frames convert side by side in rounds of up to 32, each round
    // only as long as its frames cannot reach the limit by a bound of bytes a point; a bound
    // that these records undercut lets a round write past the limit.
    Fixture f;
    f.devices = {Device("A", 0, 1, 1.0f, -2.0f, 0.5f)};
    f.frames.resize(70);
    for (size_t k = 0; k < f.frames.size(); ++k) {
        f.frames[k].records.push_back(MakeRecord(0, 8, static_cast<int>(k)));
    }
    const QString source = Write(FileBytes(f));
    const std::vector<Expected> all = Predict(f);
    // Each type 8 record with one device gives 30 × 3 = 90 rows, for 6300 in all.
    ASSERT_EQ(all.size(), 70u * 90u);
    // Limits that a bound of 8 bytes a point passes: it takes in 30 frames (2700 points), a
    // full round of 32 (2880), and 30 frames of a second round behind a full first one.
    const size_t limits[] = {2650, 2800, 5530};
    for (size_t limit : limits) {
        for (ConvertType type : {ConvertType::Csv, ConvertType::Las}) {
            SCOPED_TRACE("limit " + std::to_string(limit) +
                         (type == ConvertType::Csv ? " (csv)" : " (las)"));
            const QString target = m_dir.filePath("dense.out");
            // Four threads, so the frames convert in rounds side by side.
            const Run run = Convert(type, source, target, limit, nullptr, 4);
            // The expected rows are the first limit rows in file order, cut mid-frame where the
            // limit falls.
            const std::vector<Expected> want(all.begin(), all.begin() + limit);
            if (type == ConvertType::Csv) {
                // The 1.1 CSV operator writes no row past the limit and ends as a success.
                EXPECT_EQ(run.result, 0);
                ASSERT_FALSE(run.percents.empty());
                EXPECT_EQ(run.percents.back(), 100);
                ExpectCsv(target, want);
            } else {
                EXPECT_EQ(run.result, 5);
                ASSERT_FALSE(run.percents.empty());
                EXPECT_EQ(run.percents.back(), -1);
                ExpectLas(target, want);
            }
        }
    }
}

TEST_F(FileConverterTest, FramesConvertedSideBySideGiveTheBytesOfOneAtATime)
{
    // Hundreds of frames, so several rounds of them convert on several threads: every data
    // type, rotated poses, inertial and empty frames.
    Fixture v11;
    v11.devices = {Device("A", 0, 1, 1.5f, -2.0f, 0.25f), Device("B", 1, 0, 0.0f, 3.0f, -1.0f),
                   Device("C", 2, 1, -4.0f, 0.0f, 2.0f)};
    v11.devices[0].pose[0] = 10.0f;
    v11.devices[1].pose[1] = -35.5f;
    v11.devices[2].pose[2] = 123.0f;
    v11.frames.resize(700);
    for (size_t k = 0; k < v11.frames.size(); ++k) {
        // Frames 5, 102, 199 and so on stay empty.
        if (k % 97 == 5) {
            continue;
        }
        const int seed = static_cast<int>(k);
        // The first record cycles through types 0 to 6, inertial included, and the second through
        // 0 to 5. The devices alternate among the three posed ones.
        v11.frames[k].records.push_back(MakeRecord(k % 3, k % 7, seed));
        v11.frames[k].records.push_back(MakeRecord((k + 1) % 3, (k + 3) % 6, seed + 1));
    }
    Fixture v10 = Quend10();
    v10.frames.resize(600);
    for (size_t k = 0; k < v10.frames.size(); ++k) {
        v10.frames[k].records = {MakeRecord10(0, static_cast<int>(k)),
                                 MakeRecord10(1, static_cast<int>(k) + 7)};
    }
    for (const Fixture* f : {&v11, &v10}) {
        const QString source = Write(FileBytes(*f));
        for (ConvertType type : {ConvertType::Csv, ConvertType::Las}) {
            SCOPED_TRACE(std::string(f == &v11 ? "1.1" : "1.0") +
                         (type == ConvertType::Csv ? " csv" : " las"));
            const QString one = m_dir.filePath("one.out");
            const QString many = m_dir.filePath("many.out");
            const Run alone = Convert(type, source, one, kConvertMaxPointCount, nullptr, 1);
            // The same conversion on one thread and on four must give identical percent reports
            // and identical output bytes.
            const Run side = Convert(type, source, many, kConvertMaxPointCount, nullptr, 4);
            EXPECT_EQ(alone.result, 0);
            EXPECT_EQ(side.result, 0);
            EXPECT_EQ(side.percents, alone.percents);
            QFile a(one);
            QFile b(many);
            ASSERT_TRUE(a.open(QIODevice::ReadOnly));
            ASSERT_TRUE(b.open(QIODevice::ReadOnly));
            const QByteArray bytes = a.readAll();
            // The output must pass one million bytes, so the run spans several rounds.
            EXPECT_GT(bytes.size(), 1000000);
            EXPECT_TRUE(bytes == b.readAll()) << "the same bytes";
        }
    }
}

TEST_F(FileConverterTest, FiftyFramesReportEveryCompletedFrameThenOneHundred)
{
    Fixture f;
    f.devices = {Device("A", 0, 1, 0, 0, 0)};
    f.frames.resize(50);
    for (TFrame& frame : f.frames) {
        // Inertial records give no rows, yet each of the 50 frames still counts for 2 percent.
        frame.records.push_back(MakeRecord(0, 6, 1));
    }
    const QString source = Write(FileBytes(f));
    std::vector<int> want;
    // 2 to 98 for the first 49 frames; the last frame reports 100 once, with no separate final
    // 100.
    for (int p = 2; p <= 98; p += 2) {
        want.push_back(p);
    }
    want.push_back(100);
    EXPECT_EQ(Convert(ConvertType::Csv, source, m_dir.filePath("p.csv")).percents, want);
    EXPECT_EQ(Convert(ConvertType::Las, source, m_dir.filePath("p.las")).percents, want);
}

TEST_F(FileConverterTest, StoppedRunRemovesItsTarget)
{
    const QString source = Write(FileBytes(AllTypes11()));
    // The stop flag is set before the start, so the run ends with 6 and must leave no target
    // behind.
    const std::atomic<bool> stop{true};
    const QString target = m_dir.filePath("s.las");
    const Run run = Convert(ConvertType::Las, source, target, kConvertMaxPointCount, &stop);
    EXPECT_EQ(run.result, 6);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(FileConverterTest, ManagerRunsEachRequestAsItWasWhenStarted)
{
    const QString source = Write(FileBytes(AllTypes11()));
    FileConverterManager manager;
    QSignalSpy results(&manager, &FileConverterManager::MsgConvertError);
    QSignalSpy percents(&manager, &FileConverterManager::MsgConvertPercent);
    manager.SetConvertType(static_cast<int>(ConvertType::Csv));
    manager.SetSourceFile(source);
    manager.SetTargetFile(m_dir.filePath("m.csv"));
    manager.StartConvert();
    // Changed while the first request waits or runs: only the second start sees it.
    manager.SetConvertType(static_cast<int>(ConvertType::Las));
    manager.SetTargetFile(m_dir.filePath("m.las"));
    manager.StartConvert();
    // Both requests must deliver their result within 60 seconds, processed in the order they were
    // started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, 60000));
    EXPECT_EQ(results.at(0).at(0).toInt(), 0);
    EXPECT_EQ(results.at(1).at(0).toInt(), 0);
    ExpectCsv(m_dir.filePath("m.csv"), Predict(AllTypes11()));
    ExpectLas(m_dir.filePath("m.las"), Predict(AllTypes11()));
    // The last progress report of the second request is 100.
    EXPECT_EQ(percents.last().at(0).toInt(), 100);
}

}  // namespace
