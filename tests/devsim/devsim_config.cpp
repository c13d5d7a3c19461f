/*
 * Checks device configurations before they run and builds the ready-made ones that tests and the
 * command line share. CheckConfig runs its checks in a fixed order and returns the text of the
 * first one that fails, or an empty string when all pass. Sensor checks share one set of codes,
 * seeded with the hub's own code, and one set of slot/id places, so a repeat anywhere in a hub is
 * caught. The Make functions derive code and pose from type and address; the V1 and hub variants
 * build a sensor configuration and then overwrite the code's second character.
 */
#include "devsim_config.h"

#include <set>

#include "devsim_points.h"

namespace devsim {

namespace {

// Sensor kinds only; hub types 0 and 4 are checked by IsHubType, and 255 is allowed only for V1
// devices in CheckConfig.
bool IsSensorType(int deviceType)
{
    return deviceType == 1 || deviceType == 2 || deviceType == 3 || deviceType == 5 ||
           deviceType == 6 || deviceType == 7;
}

// The address must be IPv4 with first octet 127; a non-IPv4 address leaves ok false and fails.
bool IsLoopback(const QHostAddress& address)
{
    bool ok = false;
    const quint32 ip = address.toIPv4Address(&ok);
    return ok && (ip >> 24) == 127;
}

// Codes must be 1 to 15 characters from 0x21 to 0x7E, so a space or any non-ASCII character is
// rejected.
QString CheckCode(const QString& code)
{
    if (code.isEmpty() || code.size() > 15) {
        return QStringLiteral("code \"%1\" must have 1 to 15 characters").arg(code);
    }
    for (const QChar c : code) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) {
            return QStringLiteral("code \"%1\" must be printable ASCII").arg(code);
        }
    }
    return {};
}

}  // namespace

bool IsHubType(int deviceType)
{
    return deviceType == 0 || deviceType == 4;
}

QString CheckConfig(const DeviceConfig& config)
{
    QString why = CheckCode(config.code);
    if (!why.isEmpty()) {
        return why;
    }
    const bool unknownV1 = config.v1Only && config.deviceType == 255;
    if (!IsSensorType(config.deviceType) && !IsHubType(config.deviceType) && !unknownV1) {
        return QStringLiteral("%1: device type %2 is not simulated")
            .arg(config.code)
            .arg(config.deviceType);
    }
    // Both the device's own address and the address ForeignSender replies come from must be
    // loopback.
    if (!IsLoopback(config.address) || !IsLoopback(config.foreignAddress)) {
        return QStringLiteral("%1: addresses must lie in 127.0.0.0/8").arg(config.code);
    }
    if (config.address == config.foreignAddress) {
        return QStringLiteral("%1: the foreign address must differ from the device's")
            .arg(config.code);
    }
    if (config.broadcastIntervalMs < 1 || config.broadcastIntervalMs > 1000) {
        return QStringLiteral("%1: broadcasts go out at least once per second").arg(config.code);
    }
    if (FindPointType(config.dataType) == nullptr || config.pointsPerSecond < 1 ||
        config.scansPerSecond < 1) {
        return QStringLiteral("%1: data type 0 to 8 and positive rates").arg(config.code);
    }
    if (!IsHubType(config.deviceType) && !config.subSensors.empty()) {
        return QStringLiteral("%1: only hubs carry sensors").arg(config.code);
    }
    std::set<QString> codes{config.code};
    std::set<int> places;
    for (const SubSensorConfig& sub : config.subSensors) {
        why = CheckCode(sub.code);
        if (!why.isEmpty()) {
            return why;
        }
        // Slot 1-9 and id 1-3 are also what keep the place key below unique.
        if (!IsSensorType(sub.deviceType) || sub.slot < 1 || sub.slot > 9 || sub.lidarId < 1 ||
            sub.lidarId > 3) {
            return QStringLiteral("%1: sensor type, slot 1-9 and id 1-3").arg(sub.code);
        }
        // For a sensor, -1 in data type or rate means it takes the hub's value; a rate of 0 or
        // below -1 is rejected.
        if ((sub.dataType != -1 && FindPointType(sub.dataType) == nullptr) ||
            sub.pointsPerSecond == 0 || sub.pointsPerSecond < -1) {
            return QStringLiteral("%1: data type 0 to 8 and positive rates").arg(sub.code);
        }
        // The place key slot*4+id is unique because id stays below 4: slot 2 id 3 gives 11 and
        // slot 3 id 1 gives 13.
        if (!codes.insert(sub.code).second || !places.insert(sub.slot * 4 + sub.lidarId).second) {
            return QStringLiteral("%1: codes and slot/id places must be unique").arg(sub.code);
        }
    }
    return {};
}

DeviceConfig MakeSensorConfig(int deviceType, int lastOctet)
{
    DeviceConfig config;
    config.deviceType = deviceType;
    config.address = QHostAddress(QStringLiteral("127.0.0.%1").arg(lastOctet));
    // 15 characters; the last three ("111") keep default-address rules of any kind defined.
    const QChar typeChar = deviceType >= 0 && deviceType <= 9
                               ? QLatin1Char(static_cast<char>('0' + deviceType))
                               : QLatin1Char('X');
    // Type 1 at octet 2 gives "QD" + "1" + "002" + "000000111" = "QD1002000000111", 15 characters.
    config.code = QStringLiteral("QD") + typeChar +
                  QStringLiteral("%1").arg(lastOctet, 3, 10, QLatin1Char('0')) +
                  QStringLiteral("000000111");
    // Side by side along y, so that several sensors see the hall from different places.
    config.pose.y = static_cast<float>((lastOctet % 8) - 4);
    return config;
}

DeviceConfig MakeV1SensorConfig(int deviceType, int lastOctet)
{
    // Only the second character changes, so "QD1002000000111" becomes "QV1002000000111".
    DeviceConfig config = MakeSensorConfig(deviceType, lastOctet);
    config.v1Only = true;
    config.code[1] = QLatin1Char('V');
    return config;
}

DeviceConfig MakeHubConfig(int deviceType, int lastOctet,
                           const std::vector<SubSensorConfig>& subSensors)
{
    DeviceConfig config = MakeSensorConfig(deviceType, lastOctet);
    config.code[1] = QLatin1Char('H');
    config.subSensors = subSensors;
    return config;
}

SubSensorConfig MakeSubSensorConfig(int deviceType, int slot, int lidarId)
{
    SubSensorConfig sub;
    sub.deviceType = deviceType;
    sub.slot = slot;
    sub.lidarId = lidarId;
    // Type 3, slot 4, id 2 gives "QS3420000000111", 15 characters while all three numbers have one
    // digit.
    sub.code = QStringLiteral("QS") + QString::number(deviceType) + QString::number(slot) +
               QString::number(lidarId) + QStringLiteral("0000000111");
    // Slot 4 id 2 gets yaw 120 degrees and height 1.5 + 0.2 = 1.7; slot 9 gets yaw 320.
    sub.pose.yaw = static_cast<float>((slot - 1) * 40);
    sub.pose.z = 1.5f + 0.2f * static_cast<float>(lidarId - 1);
    return sub;
}

}  // namespace devsim
