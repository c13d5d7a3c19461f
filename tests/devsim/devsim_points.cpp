/*
 * Renders one lidar scan of a fixed hall scene into ready-made point packets. RotationOf turns the
 * pose into a sensor-to-scene rotation, Trace picks a quantised raster direction per point index,
 * and Cast intersects it with the ground, the walls and kBoxes. WritePoint then lays the result
 * out in the bytes the data type selects. BuildScanPackets fills every packet's header up front
 * and leaves the error code and timestamp zero, so StampPacket can set them on each send.
 */
#include "devsim_points.h"

#include <algorithm>
#include <cmath>

#include "core/byte_io.h"

namespace devsim {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// Consider ignores any hit farther than this, so a ray that misses everything nearer, such as one
// rising into the open roof, yields no point.
constexpr double kMaxRangeM = 200.0;

struct Vec3 {
    double x, y, z;
};

struct Box {
    Vec3 lo, hi;
    uint8_t reflectivity;
};

// The scene in the common frame, metres: a ground plane at z = 0, the four walls of a
// 50 x 40 m hall 6 m high (open above), and a few boxes standing on the ground.
constexpr double kHallX = 25.0;
constexpr double kHallY = 20.0;
constexpr double kHallHeight = 6.0;
constexpr uint8_t kGroundReflectivity = 25;
constexpr uint8_t kWallReflectivity = 90;
// Axis-aligned boxes given by their low and high corners; every lo.z is 0, so each stands on the
// ground.
constexpr Box kBoxes[] = {
    {{6.0, -2.0, 0.0}, {9.0, 2.0, 2.5}, 180},     {{12.0, 4.0, 0.0}, {14.0, 7.0, 1.5}, 220},
    {{-10.0, -9.0, 0.0}, {-7.0, -6.0, 3.0}, 140}, {{3.0, -6.0, 0.0}, {4.0, -5.0, 1.2}, 250},
    {{-4.0, 8.0, 0.0}, {-3.5, 8.5, 1.8}, 110},    {{15.0, -12.0, 0.0}, {20.0, -9.0, 4.0}, 160},
};

struct Rotation {
    double m[3][3];
};

// R = Rz(yaw) * Ry(pitch) * Rx(roll): a vector in the sensor's frame turned into the scene's.
Rotation RotationOf(const ExtrinsicPose& pose)
{
    // Pose angles are degrees. The matrix's third row is the scene's z axis expressed in the
    // sensor frame, which WriteImuSample relies on.
    const double r = pose.roll * kDegToRad;
    const double p = pose.pitch * kDegToRad;
    const double y = pose.yaw * kDegToRad;
    const double cr = std::cos(r), sr = std::sin(r);
    const double cp = std::cos(p), sp = std::sin(p);
    const double cy = std::cos(y), sy = std::sin(y);
    return {{{cy * cp, cy * sp * sr - sy * cr, cy * sp * cr + sy * sr},
             {sy * cp, sy * sp * sr + cy * cr, sy * sp * cr - cy * sr},
             {-sp, cp * sr, cp * cr}}};
}

Vec3 Turn(const Rotation& rot, const Vec3& v)
{
    return {rot.m[0][0] * v.x + rot.m[0][1] * v.y + rot.m[0][2] * v.z,
            rot.m[1][0] * v.x + rot.m[1][1] * v.y + rot.m[1][2] * v.z,
            rot.m[2][0] * v.x + rot.m[2][1] * v.y + rot.m[2][2] * v.z};
}

struct Hit {
    double distance = 0.0;  // 0: nothing within range
    uint8_t reflectivity = 0;
};

void Consider(Hit& best, double t, uint8_t reflectivity)
{
    // A distance of 0 marks "no hit yet", so the first candidate is always taken. Hits at or
    // behind the origin (t <= 1e-6) are skipped. The strict < keeps the earlier of two surfaces at
    // equal distance.
    if (t > 1e-6 && t <= kMaxRangeM && (best.distance == 0.0 || t < best.distance)) {
        best.distance = t;
        best.reflectivity = reflectivity;
    }
}

// Narrows [tNear, tFar] to where the ray lies between two parallel faces; false when it runs
// parallel to them outside.
bool Slab(double o, double d, double lo, double hi, double& tNear, double& tFar)
{
    // For a direction parallel to the faces, the interval is left as it is, and the ray lies in
    // the slab only if its origin does.
    if (std::fabs(d) < 1e-12) {
        return o >= lo && o <= hi;
    }
    double t0 = (lo - o) / d;
    double t1 = (hi - o) / d;
    // Swapping makes t0 the entry and t1 the exit whatever the sign of d.
    if (t0 > t1) {
        std::swap(t0, t1);
    }
    tNear = std::max(tNear, t0);
    tFar = std::min(tFar, t1);
    return true;
}

// The direction from Trace is unit length, and the rotation keeps it so, which makes every t a
// distance in metres.
Hit Cast(const Vec3& o, const Vec3& d)
{
    Hit best;
    // The ground is hit only by a ray going down. From a sensor below z = 0, t comes out negative
    // and Consider drops it.
    if (d.z < 0.0) {
        Consider(best, -o.z / d.z, kGroundReflectivity);
    }
    // Walls: x = +-kHallX and y = +-kHallY, each a finite rectangle from the ground up.
    for (const double wx : {-kHallX, kHallX}) {
        if (std::fabs(d.x) > 1e-12) {
            const double t = (wx - o.x) / d.x;
            const double y = o.y + t * d.y, z = o.z + t * d.z;
            if (std::fabs(y) <= kHallY && z >= 0.0 && z <= kHallHeight) {
                Consider(best, t, kWallReflectivity);
            }
        }
    }
    for (const double wy : {-kHallY, kHallY}) {
        if (std::fabs(d.y) > 1e-12) {
            const double t = (wy - o.y) / d.y;
            const double x = o.x + t * d.x, z = o.z + t * d.z;
            if (std::fabs(x) <= kHallX && z >= 0.0 && z <= kHallHeight) {
                Consider(best, t, kWallReflectivity);
            }
        }
    }
    for (const Box& b : kBoxes) {
        // Starts unbounded, and the three slabs narrow it. If the origin is inside a box, tNear is
        // negative, so that box yields no hit.
        double tNear = -1e30, tFar = 1e30;
        if (!Slab(o.x, d.x, b.lo.x, b.hi.x, tNear, tFar) ||
            !Slab(o.y, d.y, b.lo.y, b.hi.y, tNear, tFar) ||
            !Slab(o.z, d.z, b.lo.z, b.hi.z, tNear, tFar)) {
            continue;
        }
        // An empty intersection (tNear > tFar) means the ray passes beside the box.
        if (tNear <= tFar) {
            Consider(best, tNear, b.reflectivity);
        }
    }
    return best;
}

int32_t Millimetres(double metres)
{
    // Rounds half away from zero, e.g. 12.3456 m gives 12346 mm.
    return static_cast<int32_t>(std::lround(metres * 1000.0));
}

// One raster direction, quantised to hundredths of a degree so that the Cartesian and the
// spherical forms of a point agree.
struct RayPoint {
    uint16_t theta = 0;  // from the sensor's z axis
    uint16_t phi = 0;    // azimuth, 0 to 360 degrees
    uint32_t depthMm = 0;
    int32_t xMm = 0, yMm = 0, zMm = 0;
    uint8_t reflectivity = 0;
};

RayPoint Trace(const ScanSetup& scan, const Rotation& rot, int index, int rows, int cols)
{
    // The % rows wraps indexes past rows * cols back to the raster's top, since whole packets can
    // hold more points than the raster. Example: 1000 points of type 2 fill 11 packets (1056
    // points) over an 18 x 56 raster of 1008.
    const int row = (index / cols) % rows;
    const int col = index % cols;
    // Directions are cell centres in hundredths of a degree. With cols = 56, column 0 gives
    // lround(-6000 + 107.14) = -5893, so phi = 30107. With rows = 18, row 0 gives elevation 1389
    // and theta = 7611.
    const int azimuth = static_cast<int>(std::lround(-6000.0 + 12000.0 * (col + 0.5) / cols));
    const int elevation = static_cast<int>(std::lround(1500.0 - 4000.0 * (row + 0.5) / rows));
    RayPoint point;
    point.theta = static_cast<uint16_t>(9000 - elevation);
    point.phi = static_cast<uint16_t>((azimuth + 36000) % 36000);
    const double az = azimuth / 100.0 * kDegToRad;
    const double el = elevation / 100.0 * kDegToRad;
    // Built from the quantised angles, so depth, theta and phi describe the same point as x, y and
    // z.
    const Vec3 local{std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
    const Hit hit = Cast({scan.pose.x, scan.pose.y, scan.pose.z}, Turn(rot, local));
    if (hit.distance > 0.0) {
        point.depthMm = static_cast<uint32_t>(Millimetres(hit.distance));
        // Coordinates are in the sensor's own frame (local, not the turned ray), which matches
        // what the sensor reports.
        point.xMm = Millimetres(local.x * hit.distance);
        point.yMm = Millimetres(local.y * hit.distance);
        point.zMm = Millimetres(local.z * hit.distance);
        point.reflectivity = hit.reflectivity;
    }
    return point;
}

// A further return of the same surface comes back weaker.
uint8_t ReturnReflectivity(const RayPoint& p, int echo)
{
    // Integer scaling by 4/4, 3/4 and 2/4 for echoes 0, 1 and 2, e.g. 200 gives 200, 150 and 100.
    return static_cast<uint8_t>(p.reflectivity * (4 - echo) / 4);
}

// Writes 13 bytes, or 14 when a zero tag byte follows. Negative millimetres are written as their
// two's-complement bits.
void WriteCartesian(uint8_t* at, const RayPoint& p, uint8_t reflectivity, bool withTag)
{
    WriteLe32(at, static_cast<uint32_t>(p.xMm));
    WriteLe32(at + 4, static_cast<uint32_t>(p.yMm));
    WriteLe32(at + 8, static_cast<uint32_t>(p.zMm));
    at[12] = reflectivity;
    if (withTag) {
        at[13] = 0;
    }
}

void WritePoint(uint8_t* at, const PointTypeInfo& type, const RayPoint& p)
{
    switch (type.dataType) {
        case 0:
        case 2:
            WriteCartesian(at, p, p.reflectivity, type.tag);
            break;
        case 4:
        case 7:
            // Each return is a full 14-byte type 2 point with the same position, which gives the
            // 28- and 42-byte point sizes.
            for (int echo = 0; echo < type.returns; ++echo) {
                WriteCartesian(at + 14 * echo, p, ReturnReflectivity(p, echo), true);
            }
            break;
        case 1:
        case 3:
            WriteLe32(at, p.depthMm);
            WriteLe16(at + 4, p.theta);
            WriteLe16(at + 6, p.phi);
            at[8] = p.reflectivity;
            if (type.tag) {
                at[9] = 0;
            }
            break;
        case 5:
        case 8:
            WriteLe16(at, p.theta);
            WriteLe16(at + 2, p.phi);
            // Angles take 4 bytes, then 6 bytes per return: 4 + 2 * 6 = 16 and 4 + 3 * 6 = 22.
            // Every echo repeats the depth, and only its reflectivity drops.
            for (int echo = 0; echo < type.returns; ++echo) {
                uint8_t* ret = at + 4 + 6 * echo;
                WriteLe32(ret, p.depthMm);
                ret[4] = ReturnReflectivity(p, echo);
                ret[5] = 0;
            }
            break;
        // Type 6 writes nothing here; BuildScanPackets sends its samples through WriteImuSample.
        default:
            break;
    }
}

// A sensor at rest: no turn rate, and gravity (1 g upwards in the scene) seen in its own frame.
void WriteImuSample(uint8_t* at, const Rotation& rot)
{
    // Gyro x, y, z fill bytes 0 to 11 and acceleration bytes 12 to 23. A level pose gives
    // acceleration (0, 0, 1).
    for (int i = 0; i < 3; ++i) {
        WriteLeF32(at + 4 * i, 0.0f);
        WriteLeF32(at + 12 + 4 * i, static_cast<float>(rot.m[2][i]));
    }
}

void WriteHeader(uint8_t* packet, const ScanSetup& scan)
{
    packet[0] = kPacketVersion;
    packet[1] = scan.slot;
    packet[2] = scan.lidarId;
    packet[3] = 0;
    // Error code and timestamp stay zero until StampPacket fills them.
    WriteLe32(packet + 4, 0);
    packet[8] = 0;  // timestamp type: nanoseconds since the device started
    packet[9] = static_cast<uint8_t>(scan.dataType);
    WriteLe64(packet + 10, 0);
}

}  // namespace

const PointTypeInfo* FindPointType(int dataType)
{
    // Indexing works because each kPointTypes entry sits at the position of its own dataType.
    if (dataType < 0 || dataType >= static_cast<int>(std::size(kPointTypes))) {
        return nullptr;
    }
    return &kPointTypes[dataType];
}

int CoordinateSystemOf(int dataType)
{
    const PointTypeInfo* type = FindPointType(dataType);
    return type != nullptr && type->spherical ? 1 : 0;
}

int DataTypeForCoordinates(int dataType, int coordinateSystem)
{
    // Indexed by the current data type. Any coordinateSystem other than 1 counts as Cartesian,
    // e.g. type 3 with 0 gives 2.
    static constexpr int kCartesian[] = {0, 0, 2, 2, 4, 4, 6, 7, 7};
    static constexpr int kSpherical[] = {1, 1, 3, 3, 5, 5, 6, 8, 8};
    if (FindPointType(dataType) == nullptr) {
        return dataType;
    }
    return coordinateSystem == 1 ? kSpherical[dataType] : kCartesian[dataType];
}

std::vector<uint8_t> BuildScanPackets(const ScanSetup& scan)
{
    const PointTypeInfo* type = FindPointType(scan.dataType);
    if (type == nullptr || scan.points < 1) {
        return {};
    }
    const Rotation rot = RotationOf(scan.pose);
    // Rounds up to whole packets, e.g. 1000 points at 96 per packet gives 11.
    const int packets = (scan.points + type->pointsPerPacket - 1) / type->pointsPerPacket;
    // Zero-filled, so missed rays stay all-zero points.
    std::vector<uint8_t> out(static_cast<size_t>(packets) * type->packetSize);
    // Three columns per row suit the 3:1 field of view.
    const int rows = std::max(1, static_cast<int>(std::lround(std::sqrt(scan.points / 3.0))));
    const int cols = (scan.points + rows - 1) / rows;
    int index = 0;
    for (int k = 0; k < packets; ++k) {
        uint8_t* packet = out.data() + static_cast<size_t>(k) * type->packetSize;
        WriteHeader(packet, scan);
        // The IMU type holds one sample per packet, so it yields scan.points identical samples.
        if (type->dataType == kImuDataType) {
            WriteImuSample(packet + kPointHeaderSize, rot);
            continue;
        }
        // The index runs on across packets, so every point of the scan gets its own raster cell
        // until the wrap.
        for (int i = 0; i < type->pointsPerPacket; ++i, ++index) {
            WritePoint(packet + kPointHeaderSize + static_cast<size_t>(i) * type->pointSize, *type,
                       Trace(scan, rot, index, rows, cols));
        }
    }
    return out;
}

// Touches only these two header fields, so a packet built once can be resent with fresh stamps.
void StampPacket(uint8_t* packet, uint64_t timestampNs, uint32_t errorCode)
{
    WriteLe32(packet + 4, errorCode);
    WriteLe64(packet + 10, timestampNs);
}

}  // namespace devsim
