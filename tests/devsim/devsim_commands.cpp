/*
 * Answers the SDK and first-generation (V1) commands of a simulated device by reading request
 * fields, changing the DeviceState it is given and building the reply bytes. Out appends
 * little-endian fields to a reply vector and In reads them from a request, with callers checking
 * the length first. AnswerSdkCommand sends set 0 to General, set 1 to Lidar (sensors only) and set
 * 2 to Hub (hubs only). Each handler returns a CommandAnswer holding a return code, reply data,
 * whether to reply at all and an effect the caller carries out (link, stream change, reboot).
 * StateFromConfig and SubStateFromConfig build the starting state these handlers then change.
 */
#include "devsim_commands.h"

#include <cmath>

#include "core/byte_io.h"
#include "devsim_points.h"
#include "devsim_wire.h"

namespace devsim {

namespace {

// Appends little-endian fields to a reply.
class Out {
public:
    // Holds a reference to the caller's vector, so the vector must outlive the Out; every write
    // appends at its end.
    explicit Out(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    void U8(uint8_t v) { m_bytes.push_back(v); }
    // Low byte first: 0x1234 becomes 34 12.
    void U16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    // Two 16-bit halves, low half first, so 0x11223344 becomes 44 33 22 11.
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void F32(float v)
    {
        uint8_t b[4];
        WriteLeF32(b, v);
        m_bytes.insert(m_bytes.end(), b, b + 4);
    }
    // An IPv4 address as its four octets in dotted order.
    void Dotted(uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8) {
            U8(static_cast<uint8_t>(v >> shift));
        }
    }
    void Code(const std::string& code)
    {
        // Always writes exactly kCodeFieldSize bytes, whatever the code's length, so entries built
        // from codes stay a fixed size.
        uint8_t field[kCodeFieldSize];
        WriteCodeField(field, code);
        m_bytes.insert(m_bytes.end(), field, field + kCodeFieldSize);
    }
    // 24 bytes: three floats, then the millimetre offsets as their two's-complement bits, matching
    // the 24 bytes in kPoseEntry.
    void Pose(const DevicePose& p)
    {
        F32(p.roll);
        F32(p.pitch);
        F32(p.yaw);
        U32(static_cast<uint32_t>(p.xMm));
        U32(static_cast<uint32_t>(p.yMm));
        U32(static_cast<uint32_t>(p.zMm));
    }
    // A key the map lacks writes nothing, so the reply simply leaves that entry out; the length
    // field keeps only the low 16 bits of the value's size.
    void Params(const ParamMap& params, uint16_t key)
    {
        const auto found = params.find(key);
        if (found == params.end()) {
            return;
        }
        U16(key);
        U16(static_cast<uint16_t>(found->second.size()));
        m_bytes.insert(m_bytes.end(), found->second.begin(), found->second.end());
    }

private:
    std::vector<uint8_t>& m_bytes;
};

// Reads request fields; every read checks the bytes left first.
class In {
public:
    // Does not copy the request: the buffer must stay valid while the In is used.
    In(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // The reads below do not check lengths themselves; each caller calls Has for everything it
    // will read, so m_at stays at or below m_size and this subtraction cannot wrap.
    bool Has(size_t n) const { return m_size - m_at >= n; }
    size_t Left() const { return m_size - m_at; }
    uint8_t U8() { return m_data[m_at++]; }
    uint16_t U16()
    {
        const uint16_t v = ReadLe16(m_data + m_at);
        m_at += 2;
        return v;
    }
    uint32_t U32()
    {
        const uint32_t v = ReadLe32(m_data + m_at);
        m_at += 4;
        return v;
    }
    float F32()
    {
        const float v = ReadLeF32(m_data + m_at);
        m_at += 4;
        return v;
    }
    uint32_t Dotted()
    {
        // Big-endian, the counterpart of Out::Dotted.
        const uint32_t v = ReadBe32(m_data + m_at);
        m_at += 4;
        return v;
    }
    std::string Code()
    {
        const std::string code = ReadCodeField(m_data + m_at);
        m_at += kCodeFieldSize;
        return code;
    }
    DevicePose Pose()
    {
        DevicePose p;
        p.roll = F32();
        p.pitch = F32();
        p.yaw = F32();
        p.xMm = static_cast<int32_t>(U32());
        p.yMm = static_cast<int32_t>(U32());
        p.zMm = static_cast<int32_t>(U32());
        return p;
    }
    // key, 16-bit length, value; false when the entry runs past the request.
    bool Param(uint16_t& key, std::vector<uint8_t>& value)
    {
        // On a false return the cursor may already have moved past the key and length, so the
        // caller must give up on the request.
        if (!Has(4)) {
            return false;
        }
        key = U16();
        const uint16_t length = U16();
        if (!Has(length)) {
            return false;
        }
        value.assign(m_data + m_at, m_data + m_at + length);
        m_at += length;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// kCodeValueEntry is one per-sensor set entry (code plus one value byte); kPoseEntry is one
// extrinsics entry (code plus a 24-byte pose).
constexpr size_t kCodeValueEntry = kCodeFieldSize + 1;
constexpr size_t kPoseEntry = kCodeFieldSize + 24;

// Only the return code is set; data, effect and reply keep their defaults.
CommandAnswer Failed()
{
    CommandAnswer answer;
    answer.returnCode = kRcFailed;
    return answer;
}

uint32_t Ipv4(const QHostAddress& address)
{
    return address.toIPv4Address();
}

// Only a sensor in a powered slot counts, so one behind an unpowered slot is handled as if it did
// not exist and per-sensor commands report 1 for it.
SubSensorState* FindAttached(DeviceState& state, const std::string& code)
{
    for (SubSensorState& sub : state.subSensors) {
        if (sub.code == code && IsAttached(state, sub)) {
            return &sub;
        }
    }
    return nullptr;
}

// The pointers point into state.subSensors and stay valid only while that vector is left
// unchanged.
std::vector<const SubSensorState*> Attached(const DeviceState& state)
{
    std::vector<const SubSensorState*> listed;
    for (const SubSensorState& sub : state.subSensors) {
        if (IsAttached(state, sub)) {
            listed.push_back(&sub);
        }
    }
    return listed;
}

ParamMap DefaultParams()
{
    // 1 high sensitivity, 2 scan pattern.
    return {{1, {0}}, {2, {0}}};
}

// A work mode is 1 normal, 2 power saving or 3 standby; a sensor still initialising (0) or in
// error (4) refuses to switch.
bool SwitchWorkMode(uint8_t& workState, uint8_t mode)
{
    // For example, state 2 with mode 3 becomes 3 and succeeds; state 4 with mode 1 stays 4 and
    // fails; mode 0 always fails.
    if (workState == 0 || workState == 4 || mode < 1 || mode > 3) {
        return false;
    }
    workState = mode;
    return true;
}

CommandAnswer Handshake(DeviceState& state, In& in)
{
    // Ten bytes: the host address in dotted order, then the point and command ports little-endian;
    // extra bytes are ignored.
    if (!in.Has(10)) {
        return Failed();
    }
    state.hostAddress = in.Dotted();
    state.hostPointPort = in.U16();
    state.hostCommandPort = in.U16();
    state.linked = true;
    // A new link always stops sampling, so a host must ask for sampling again after each
    // handshake.
    state.sampling = false;
    CommandAnswer answer;
    answer.effect = CommandEffect::Linked;
    return answer;
}

CommandAnswer SetSampling(DeviceState& state, In& in)
{
    if (!in.Has(1)) {
        return Failed();
    }
    // Any value other than 1 stops sampling, and stopping is accepted even when no host is linked.
    const bool start = in.U8() == 1;
    if (start && !state.linked) {
        return Failed();
    }
    state.sampling = start;
    CommandAnswer answer;
    answer.effect = CommandEffect::SamplingChanged;
    return answer;
}

CommandAnswer SetCoordinateSystem(DeviceState& state, In& in)
{
    if (!in.Has(1)) {
        return Failed();
    }
    const uint8_t system = in.U8();
    // Only 0 and 1 are accepted; the data types of the device and of every sensor behind it,
    // attached or not, are then derived again for the new system.
    if (system > 1) {
        return Failed();
    }
    state.coordinateSystem = system;
    state.dataType = DataTypeForCoordinates(state.dataType, system);
    for (SubSensorState& sub : state.subSensors) {
        sub.dataType = DataTypeForCoordinates(sub.dataType, system);
    }
    CommandAnswer answer;
    answer.effect = CommandEffect::StreamChanged;
    return answer;
}

CommandAnswer WriteParams(ParamMap& params, In& in)
{
    // Entries are parsed into a temporary map first, so a malformed entry fails the command with
    // nothing stored; for a key given twice the last value wins, and an empty request succeeds
    // without writing anything.
    ParamMap written;
    uint16_t key = 0;
    std::vector<uint8_t> value;
    while (in.Left() > 0) {
        if (!in.Param(key, value)) {
            return Failed();
        }
        written[key] = value;
    }
    for (auto& [k, v] : written) {
        params[k] = v;
    }
    CommandAnswer answer;
    answer.data = {0, 0, 0};
    return answer;
}

CommandAnswer ReadParams(const ParamMap& params, In& in)
{
    if (!in.Has(1)) {
        return Failed();
    }
    const uint8_t count = in.U8();
    // A count of zero fails. Keys the device lacks are left out of the reply, so with default
    // params, keys 1 and 7 give 00 00 00 01 00 01 00 00.
    if (count == 0 || !in.Has(size_t{count} * 2)) {
        return Failed();
    }
    CommandAnswer answer;
    Out out(answer.data);
    out.U16(0);
    out.U8(0);
    for (int i = 0; i < count; ++i) {
        out.Params(params, in.U16());
    }
    return answer;
}

CommandAnswer SetIpConfig(DeviceState& state, In& in)
{
    // 13 bytes: mode, address, mask, gateway; a mode above 1 is refused before any field is
    // stored.
    if (!in.Has(13)) {
        return Failed();
    }
    const uint8_t mode = in.U8();
    if (mode > 1) {
        return Failed();
    }
    state.ipMode = mode;
    state.ipAddress = in.Dotted();
    state.ipMask = in.Dotted();
    state.ipGateway = in.Dotted();
    return {};
}

CommandAnswer General(DeviceState& state, uint8_t id, In& in)
{
    CommandAnswer answer;
    Out out(answer.data);
    switch (id) {
        case 0x01:
            return Handshake(state, in);
        case 0x02:
            // The stored firmware bytes go out as they are, however many there are.
            for (uint8_t b : state.firmware) {
                out.U8(b);
            }
            return answer;
        case 0x03:
            answer.data = HeartbeatData(state.workState, state.statusCode);
            return answer;
        case 0x04:
            return SetSampling(state, in);
        case 0x05:
            return SetCoordinateSystem(state, in);
        case 0x06:
            state.linked = false;
            state.sampling = false;
            answer.effect = CommandEffect::Unlinked;
            return answer;
        case 0x08:
            return SetIpConfig(state, in);
        case 0x09:
            out.U8(state.ipMode);
            out.Dotted(state.ipAddress);
            out.Dotted(state.ipMask);
            out.Dotted(state.ipGateway);
            return answer;
        case 0x0A:
            // The handler only marks the reboot; the caller acts on the effect after replying.
            answer.effect = CommandEffect::Reboot;
            return answer;
        case 0x0B:
            return WriteParams(state.params, in);
        case 0x0C:
            return ReadParams(state.params, in);
        case 0x20:
            // The seven bytes are required but not read; the command only resets the progress.
            if (!in.Has(7)) {
                return Failed();
            }
            state.upgradeProgress = 0;
            return answer;
        case 0x21: {
            if (!in.Has(12)) {
                return Failed();
            }
            // Skips a 32-bit field, then requires the length (at most 1024) plus four more bytes
            // and that many data bytes; nothing from the block is stored.
            in.U32();
            const uint32_t length = in.U32();
            if (length > 1024 || !in.Has(4 + size_t{length})) {
                return Failed();
            }
            return answer;
        }
        case 0x22:
            // Progress jumps straight to 100, so the following 0x23 reports that value.
            state.upgradeProgress = 100;
            return answer;
        case 0x23:
            out.U8(state.upgradeProgress);
            return answer;
        case 0xE0:
            out.Code(state.code);
            out.U8(static_cast<uint8_t>(state.deviceType));
            return answer;
        case 0xE1:
            // A request naming another code, or too short, gets no reply at all instead of a
            // failure; the full entry size is required even though only the code is read.
            if (!in.Has(kCodeValueEntry) || in.Code() != state.code) {
                answer.reply = false;
                return answer;
            }
            ++state.resets;
            out.Code(state.code);
            return answer;
        case 0xFF: {
            const std::string& text = state.firmwareTypeText;
            // A 16-bit length, then the text bytes, which StateFromConfig stored as Latin-1.
            out.U16(static_cast<uint16_t>(text.size()));
            answer.data.insert(answer.data.end(), text.begin(), text.end());
            return answer;
        }
        default:
            return Failed();
    }
}

CommandAnswer Lidar(DeviceState& state, uint8_t id, In& in)
{
    CommandAnswer answer;
    Out out(answer.data);
    // The setter ids all read one value byte first, so the length is checked once here and those
    // cases read U8 without checking again.
    const bool setter = id == 0x00 || id == 0x03 || id == 0x04 || id == 0x06 || id == 0x08;
    if (setter && !in.Has(1)) {
        return Failed();
    }
    switch (id) {
        case 0x00:
            return SwitchWorkMode(state.workState, in.U8()) ? answer : Failed();
        case 0x01:
            if (!in.Has(24)) {
                return Failed();
            }
            state.pose = in.Pose();
            return answer;
        case 0x02:
            out.Pose(state.pose);
            return answer;
        case 0x03:
            state.rainFog = in.U8();
            return answer;
        case 0x04:
            state.fan = in.U8();
            return answer;
        case 0x05:
            out.U8(state.fan);
            return answer;
        case 0x06:
            state.returnMode = in.U8();
            return answer;
        case 0x07:
            out.U8(state.returnMode);
            return answer;
        case 0x08:
            state.imuRate = in.U8();
            return answer;
        case 0x09:
            out.U8(state.imuRate);
            return answer;
        default:
            return Failed();
    }
}

// Set commands with entries of a code and a value byte: each entry's result (0 applied,
// 1 no such sensor or value refused) goes back with its code.
template <typename Apply>
CommandAnswer SetPerSensor(DeviceState& state, In& in, Apply apply)
{
    if (!in.Has(1)) {
        return Failed();
    }
    const uint8_t count = in.U8();
    if (!in.Has(size_t{count} * kCodeValueEntry)) {
        return Failed();
    }
    CommandAnswer answer;
    Out out(answer.data);
    out.U8(count);
    for (int i = 0; i < count; ++i) {
        const std::string code = in.Code();
        const uint8_t value = in.U8();
        SubSensorState* sub = FindAttached(state, code);
        out.U8(sub != nullptr && apply(*sub, value) ? 0 : 1);
        out.Code(code);
    }
    return answer;
}

template <typename Read>
CommandAnswer GetPerSensor(DeviceState& state, In& in, Read read)
{
    if (!in.Has(1)) {
        return Failed();
    }
    const uint8_t count = in.U8();
    if (!in.Has(size_t{count} * kCodeFieldSize)) {
        return Failed();
    }
    CommandAnswer answer;
    Out out(answer.data);
    out.U8(count);
    for (int i = 0; i < count; ++i) {
        const std::string code = in.Code();
        const SubSensorState* sub = FindAttached(state, code);
        out.U8(sub != nullptr ? 0 : 1);
        out.Code(code);
        out.U8(sub != nullptr ? read(*sub) : 0);
    }
    return answer;
}

CommandAnswer SubExtrinsicsWrite(DeviceState& state, In& in)
{
    // A pose addressed to a sensor that is not attached is read and then dropped, with result 1
    // for that entry.
    if (!in.Has(1)) {
        return Failed();
    }
    const uint8_t count = in.U8();
    if (!in.Has(size_t{count} * kPoseEntry)) {
        return Failed();
    }
    CommandAnswer answer;
    Out out(answer.data);
    out.U8(count);
    for (int i = 0; i < count; ++i) {
        const std::string code = in.Code();
        const DevicePose pose = in.Pose();
        SubSensorState* sub = FindAttached(state, code);
        if (sub != nullptr) {
            sub->pose = pose;
        }
        out.U8(sub != nullptr ? 0 : 1);
        out.Code(code);
    }
    return answer;
}

CommandAnswer SubConfigWrite(DeviceState& state, In& in)
{
    // Entries are code, 16-bit count, then that many parameters; parameters for unattached sensors
    // are parsed and skipped. Unlike WriteParams, entries are stored as they are read, so a later
    // malformed entry fails the command after earlier ones have already been stored.
    while (in.Left() > 0) {
        if (!in.Has(kCodeFieldSize + 2)) {
            return Failed();
        }
        const std::string code = in.Code();
        const uint16_t count = in.U16();
        SubSensorState* sub = FindAttached(state, code);
        uint16_t key = 0;
        std::vector<uint8_t> value;
        for (int i = 0; i < count; ++i) {
            if (!in.Param(key, value)) {
                return Failed();
            }
            if (sub != nullptr) {
                sub->params[key] = value;
            }
        }
    }
    CommandAnswer answer;
    answer.data = {0, 0, 0};
    return answer;
}

// Each entry: a 22-byte head (result, code, three unused bytes, parameter count), then the
// parameters asked for that the sensor has.
CommandAnswer SubConfigRead(DeviceState& state, In& in)
{
    CommandAnswer answer;
    Out out(answer.data);
    // An empty request fails here, while SubConfigWrite accepts one.
    if (in.Left() == 0) {
        return Failed();
    }
    while (in.Left() > 0) {
        if (!in.Has(kCodeFieldSize + 1)) {
            return Failed();
        }
        const std::string code = in.Code();
        const uint8_t count = in.U8();
        if (!in.Has(size_t{count} * 2)) {
            return Failed();
        }
        const SubSensorState* sub = FindAttached(state, code);
        std::vector<uint8_t> params;
        Out paramOut(params);
        uint16_t found = 0;
        for (int i = 0; i < count; ++i) {
            const uint16_t key = in.U16();
            // A key asked for twice is written and counted twice.
            if (sub != nullptr && sub->params.count(key) != 0) {
                paramOut.Params(sub->params, key);
                ++found;
            }
        }
        out.U8(sub != nullptr ? 0 : 1);
        out.Code(code);
        out.U8(0);
        out.U8(0);
        out.U8(0);
        out.U16(found);
        answer.data.insert(answer.data.end(), params.begin(), params.end());
    }
    return answer;
}

CommandAnswer Hub(DeviceState& state, uint8_t id, In& in)
{
    CommandAnswer answer;
    Out out(answer.data);
    switch (id) {
        case 0x00: {
            // Each entry is code, type, the firmware bytes, slot and lidar id; the count keeps
            // only the low 8 bits of the number of sensors listed.
            const std::vector<const SubSensorState*> listed = Attached(state);
            out.U8(static_cast<uint8_t>(listed.size()));
            for (const SubSensorState* sub : listed) {
                out.Code(sub->code);
                out.U8(static_cast<uint8_t>(sub->deviceType));
                for (uint8_t b : sub->firmware) {
                    out.U8(b);
                }
                out.U8(static_cast<uint8_t>(sub->slot));
                out.U8(static_cast<uint8_t>(sub->lidarId));
            }
            return answer;
        }
        case 0x01:
            return SetPerSensor(state, in, [](SubSensorState& sub, uint8_t mode) {
                return SwitchWorkMode(sub.workState, mode);
            });
        case 0x02: {
            if (!in.Has(2)) {
                return Failed();
            }
            const uint8_t slot = in.U8();
            const uint8_t on = in.U8();
            if (slot < 1 || slot > 9 || on > 1) {
                return Failed();
            }
            // Slot n maps to bit n-1: switching slot 3 on sets 0x0004. Because IsAttached tests
            // this mask, the sensor in that slot then shows up in the lists and per-sensor
            // commands.
            const uint16_t bit = static_cast<uint16_t>(1u << (slot - 1));
            state.slotPower = on != 0 ? (state.slotPower | bit) : (state.slotPower & ~bit);
            answer.effect = CommandEffect::StreamChanged;
            return answer;
        }
        case 0x03:
            return SubExtrinsicsWrite(state, in);
        case 0x04: {
            const std::vector<const SubSensorState*> listed = Attached(state);
            out.U8(static_cast<uint8_t>(listed.size()));
            for (const SubSensorState* sub : listed) {
                out.U8(0);
                out.Code(sub->code);
                out.Pose(sub->pose);
            }
            return answer;
        }
        case 0x05: {
            const std::vector<const SubSensorState*> listed = Attached(state);
            out.U8(static_cast<uint8_t>(listed.size()));
            for (const SubSensorState* sub : listed) {
                out.Code(sub->code);
                out.U8(sub->workState);
                out.U8(sub->rainFog);
                out.U32(sub->statusCode);
            }
            return answer;
        }
        case 0x06:
            if (!in.Has(1)) {
                return Failed();
            }
            state.hubSwitch = in.U8();
            return answer;
        case 0x07:
            return SetPerSensor(state, in, [](SubSensorState& sub, uint8_t on) {
                sub.rainFog = on;
                return true;
            });
        case 0x08:
            out.U16(state.slotPower);
            return answer;
        case 0x09:
            return SetPerSensor(state, in, [](SubSensorState& sub, uint8_t v) {
                sub.fan = v;
                return true;
            });
        case 0x0A:
            return GetPerSensor(state, in, [](const SubSensorState& sub) { return sub.fan; });
        case 0x0B:
            return SetPerSensor(state, in, [](SubSensorState& sub, uint8_t v) {
                sub.returnMode = v;
                return true;
            });
        case 0x0C:
            return GetPerSensor(state, in,
                                [](const SubSensorState& sub) { return sub.returnMode; });
        case 0x0D:
            return SetPerSensor(state, in, [](SubSensorState& sub, uint8_t v) {
                sub.imuRate = v;
                return true;
            });
        case 0x0E:
            return GetPerSensor(state, in, [](const SubSensorState& sub) { return sub.imuRate; });
        case 0x0F:
            return SubConfigWrite(state, in);
        case 0x10:
            return SubConfigRead(state, in);
        default:
            return Failed();
    }
}

}  // namespace

DevicePose DevicePoseOf(const ExtrinsicPose& pose)
{
    DevicePose p;
    p.roll = pose.roll;
    p.pitch = pose.pitch;
    p.yaw = pose.yaw;
    // Metres to whole millimetres, rounded: 1.5 m becomes 1500.
    p.xMm = static_cast<int32_t>(std::lround(pose.x * 1000.0));
    p.yMm = static_cast<int32_t>(std::lround(pose.y * 1000.0));
    p.zMm = static_cast<int32_t>(std::lround(pose.z * 1000.0));
    return p;
}

SubSensorState SubStateFromConfig(const SubSensorConfig& sub, const DeviceConfig& hub)
{
    SubSensorState s;
    s.code = sub.code.toStdString();
    s.deviceType = sub.deviceType;
    s.slot = sub.slot;
    s.lidarId = sub.lidarId;
    s.firmware = sub.firmware;
    s.scenePose = sub.pose;
    s.pose = DevicePoseOf(sub.pose);
    // A negative data type or a points-per-second of zero or less takes the hub's value.
    s.dataType = sub.dataType >= 0 ? sub.dataType : hub.dataType;
    s.pointsPerSecond = sub.pointsPerSecond > 0 ? sub.pointsPerSecond : hub.pointsPerSecond;
    s.workState = sub.workState;
    s.statusCode = sub.statusCode;
    s.params = DefaultParams();
    return s;
}

DeviceState StateFromConfig(const DeviceConfig& config)
{
    DeviceState s;
    s.code = config.code.toStdString();
    s.deviceType = config.deviceType;
    // Whether the set-1 or set-2 commands are answered depends on this flag, which comes from the
    // type alone.
    s.hub = IsHubType(config.deviceType);
    s.firmware = config.firmware;
    s.firmwareTypeText = config.firmwareTypeText.toLatin1().toStdString();
    s.ipMode = config.ipMode;
    // QHostAddress::toIPv4Address gives 0 for an address that is not IPv4.
    s.ipAddress = Ipv4(config.address);
    s.ipMask = Ipv4(config.ipMask);
    s.ipGateway = Ipv4(config.ipGateway);
    s.scenePose = config.pose;
    s.pose = DevicePoseOf(config.pose);
    s.workState = config.workState;
    s.statusCode = config.statusCode;
    s.dataType = config.dataType;
    // Derived from the data type, so the two start out consistent.
    s.coordinateSystem = static_cast<uint8_t>(CoordinateSystemOf(config.dataType));
    s.pointsPerSecond = config.pointsPerSecond;
    s.params = DefaultParams();
    for (const SubSensorConfig& sub : config.subSensors) {
        s.subSensors.push_back(SubStateFromConfig(sub, config));
    }
    return s;
}

bool IsAttached(const DeviceState& state, const SubSensorState& sub)
{
    // Slots outside 1 to 9 are never attached; slot 2 needs bit 0x0002 of slotPower.
    return sub.slot >= 1 && sub.slot <= 9 && (state.slotPower & (1u << (sub.slot - 1))) != 0;
}

// Six bytes: work state, a zero byte, then the status code little-endian.
std::vector<uint8_t> HeartbeatData(uint8_t workState, uint32_t statusCode)
{
    std::vector<uint8_t> data;
    Out out(data);
    out.U8(workState);
    out.U8(0);
    out.U32(statusCode);
    return data;
}

CommandAnswer AnswerSdkCommand(DeviceState& state, uint8_t set, uint8_t id, const uint8_t* data,
                               size_t size)
{
    In in(data, size);
    switch (set) {
        case 0:
            return General(state, id, in);
        case 1:
            // Sensor commands are refused by a hub and hub commands by a sensor; any other set
            // fails.
            return state.hub ? Failed() : Lidar(state, id, in);
        case 2:
            return state.hub ? Hub(state, id, in) : Failed();
        default:
            return Failed();
    }
}

CommandAnswer AnswerV1Command(DeviceState& state, uint8_t id, const uint8_t* payload, size_t size)
{
    CommandAnswer answer;
    switch (id) {
        // Replies under kV1HandshakeReplyId, even when the payload is too short and the answer is
        // a failure.
        case kV1HandshakeId:
            answer.replyId = kV1HandshakeReplyId;
            if (size < 6) {
                answer.returnCode = kRcFailed;
                return answer;
            }
            // The V1 handshake carries the host address as a number, least significant first.
            state.hostAddress = ReadLe32(payload);
            state.hostPointPort = ReadLe16(payload + 4);
            state.linked = true;
            answer.effect = CommandEffect::Linked;
            return answer;
        // An empty successful answer; nothing in the state changes.
        case kV1HeartbeatId:
            return answer;
        case kV1DisconnectId:
            state.linked = false;
            answer.effect = CommandEffect::Unlinked;
            return answer;
        default:
            // Unknown V1 ids get no reply rather than a failure.
            answer.reply = false;
            return answer;
    }
}

}  // namespace devsim
