// quend-devsim: simulated sensors and hubs on loopback addresses for manual runs, demos and
// benchmarks. Runs until interrupted (or for --duration seconds) and prints what it serves.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <set>

#include "DevSim.h"
#include "devsim_upgrade_script.h"

namespace {

// Written from the signal handler and read by the poll timer in main, so it must be atomic.
std::atomic<bool> g_stop{false};

// Does nothing but set the flag; the event loop does the quitting (see the poll timer in main).
void RequestStop(int)
{
    g_stop = true;
}

std::mutex g_printMutex;

// The mutex keeps each line whole when several callers print at once, and the flush makes the
// output show up at once when it goes into a pipe.
void Print(const QString& line)
{
    std::lock_guard<std::mutex> lock(g_printMutex);
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

struct PlannedDevice {
    devsim::DeviceConfig config;
    bool explicitAddress = false;
};

// Base 0 accepts decimal, "0x" hex and leading-zero octal after trimming: "0x21" gives 33. A valid
// number outside low..high still returns false.
bool ParseNumber(const QString& text, long long low, long long high, long long& value)
{
    bool ok = false;
    value = text.trimmed().toLongLong(&ok, 0);
    return ok && value >= low && value <= high;
}

// "TYPE" or "TYPE@ADDRESS"; the address may be a full 127.0.0.x or just its last number.
bool ParseTypeAndAddress(const QString& text, int& type, QHostAddress& address, bool& explicitAddr)
{
    const QStringList parts = text.split(QLatin1Char('@'));
    long long value = 0;
    // More than one @ or a type outside 0-255 is rejected here; whether the type is simulated is
    // left to CheckConfig.
    if (parts.size() > 2 || !ParseNumber(parts[0], 0, 255, value)) {
        return false;
    }
    type = static_cast<int>(value);
    explicitAddr = parts.size() == 2;
    if (explicitAddr) {
        long long octet = 0;
        address = ParseNumber(parts[1], 1, 254, octet)
                      ? QHostAddress(QStringLiteral("127.0.0.%1").arg(octet))
                      : QHostAddress(parts[1]);
        bool ok = false;
        return (address.toIPv4Address(&ok) >> 24) == 127 && ok;
    }
    return true;
}

// The code and pose follow from kind, type and address, as the ready-made configurations make
// them.
void NameByAddress(devsim::DeviceConfig& config)
{
    const int octet = static_cast<int>(config.address.toIPv4Address() & 0xFF);
    const devsim::DeviceConfig named =
        config.v1Only ? devsim::MakeV1SensorConfig(config.deviceType, octet)
                      : (devsim::IsHubType(config.deviceType)
                             ? devsim::MakeHubConfig(config.deviceType, octet, config.subSensors)
                             : devsim::MakeSensorConfig(config.deviceType, octet));
    config.code = named.code;
    config.pose = named.pose;
}

// "1.1=3,4.2=1": slot.id=type for each sensor behind the hub.
bool ParseSlots(const QString& text, std::vector<devsim::SubSensorConfig>& subs)
{
    // Empty items are skipped, so a trailing comma is accepted. Each item needs exactly one '='
    // and one '.': "4.2=3" puts a type 3 sensor in slot 4 as id 2.
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList placeAndType = item.split(QLatin1Char('='));
        if (placeAndType.size() != 2) {
            return false;
        }
        const QStringList place = placeAndType[0].split(QLatin1Char('.'));
        long long slot = 0, id = 0, type = 0;
        if (place.size() != 2 || !ParseNumber(place[0], 1, 9, slot) ||
            !ParseNumber(place[1], 1, 3, id) || !ParseNumber(placeAndType[1], 1, 7, type)) {
            return false;
        }
        subs.push_back(devsim::MakeSubSensorConfig(static_cast<int>(type), static_cast<int>(slot),
                                                   static_cast<int>(id)));
    }
    return true;
}

bool ParseFault(const QString& text, QString& target, devsim::FaultRule& rule)
{
    // Fault names as --fault accepts them after the target.
    static const std::pair<const char*, devsim::FaultKind> kKinds[] = {
        {"silence", devsim::FaultKind::Silence},
        {"late", devsim::FaultKind::LateReply},
        {"wrong-id", devsim::FaultKind::WrongCommandId},
        {"return-code", devsim::FaultKind::ReturnCode},
        {"bad-crc", devsim::FaultKind::BadCrc},
        {"truncated", devsim::FaultKind::Truncated},
        {"garbage", devsim::FaultKind::GarbageBefore},
        {"foreign", devsim::FaultKind::ForeignSender},
    };
    // The first field is the target, the second the kind; at least those two are required.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 2) {
        return false;
    }
    target = parts[0];
    bool known = false;
    for (const auto& [name, kind] : kKinds) {
        if (parts[1] == QLatin1String(name)) {
            rule.kind = kind;
            known = true;
        }
    }
    if (!known) {
        return false;
    }
    for (int i = 2; i < parts.size(); ++i) {
        if (parts[i] == QLatin1String("broadcasts")) {
            rule.broadcasts = true;
            continue;
        }
        const QStringList kv = parts[i].split(QLatin1Char('='));
        long long value = 0;
        // Every option value must be a number from -1 to 0x7FFFFFFF, so set=-1 or count=-1 can
        // restore "any" or "until cleared".
        if (kv.size() != 2 || !ParseNumber(kv[1], -1, 0x7FFFFFFF, value)) {
            return false;
        }
        const QString& key = kv[0];
        if (key == QLatin1String("set")) {
            rule.cmdSet = static_cast<int>(value);
        } else if (key == QLatin1String("id")) {
            rule.cmdId = static_cast<int>(value);
        } else if (key == QLatin1String("count")) {
            rule.count = static_cast<int>(value);
        } else if (key == QLatin1String("delay")) {
            rule.delayMs = static_cast<int>(value);
        } else if (key == QLatin1String("code")) {
            // Cast to uint8_t: code=257 becomes 1.
            rule.returnCode = static_cast<uint8_t>(value);
        } else if (key == QLatin1String("cut")) {
            rule.cutBytes = static_cast<int>(value);
        } else {
            return false;
        }
    }
    return true;
}

QString Describe(const devsim::DeviceConfig& c)
{
    // Indexed by device type 0 to 7; other types, such as 255, print as "unknown".
    static const char* kNames[] = {"Hub",   "Arkel", "Fasta",  "Elmet",
                                   "Ivrel", "Hesta", "Brenno", "Gorva"};
    const QString name = c.deviceType >= 0 && c.deviceType <= 7
                             ? QString::fromLatin1(kNames[c.deviceType])
                             : QStringLiteral("unknown");
    QString line = QStringLiteral("%1  %2 (type %3)  %4  %5:%6")
                       .arg(c.code, name)
                       .arg(c.deviceType)
                       .arg(c.v1Only ? QStringLiteral("V1 ") : QStringLiteral("SDK"))
                       .arg(c.address.toString())
                       .arg(c.commandPort);
    // V1 devices get no data type or rate in their line.
    if (!c.v1Only) {
        line +=
            QStringLiteral("  data type %1, %2 points/s").arg(c.dataType).arg(c.pointsPerSecond);
    }
    for (const devsim::SubSensorConfig& sub : c.subSensors) {
        line += QStringLiteral("\n    slot %1 id %2: %3 type %4")
                    .arg(sub.slot)
                    .arg(sub.lidarId)
                    .arg(sub.code)
                    .arg(sub.deviceType);
    }
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quend-devsim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated sensors and hubs for testing Quend Viewer on loopback.\n"
        "Each device gets its own 127.0.0.x address (from 127.0.0.2 up unless given) and a\n"
        "broadcast code made of its kind, type and address; it broadcasts once a second on\n"
        "port 55000 (SDK) or 50000 (V1), answers handshakes, heartbeats and commands, answers\n"
        "multicast searches on 224.0.2.20:54000 to 224.0.2.30:54000, and streams point packets\n"
        "over a small scene while sampling. Device types: 0 hub, 1 Arkel, 2 Fasta, 3 Elmet,\n"
        "4 Ivrel hub, 5 Hesta, 6 Brenno, 7 Gorva. Devices broadcast, so the program refuses to\n"
        "start unless only loopback interfaces are visible: run it through scripts/isolated.\n"
        "Example:\n"
        "  scripts/isolated build/bin/quend-devsim --sensor 1 --sensor 3@127.0.0.9 \\\n"
        "      --v1-sensor 2 --hub 0:1.1=1,4.2=3,9.3=6 --rate 240000 --data-type 2"));
    parser.addHelpOption();
    const QCommandLineOption sensorOpt(
        QStringLiteral("sensor"),
        QStringLiteral("An SDK sensor of DeviceType TYPE (1, 2, 3, 5, 6, 7), at ADDRESS "
                       "(127.0.0.x, or just x) when given. Repeatable."),
        QStringLiteral("TYPE[@ADDRESS]"));
    const QCommandLineOption v1Opt(
        QStringLiteral("v1-sensor"),
        QStringLiteral("A sensor that announces itself and answers over V1 only (connect, "
                       "heartbeat, disconnect). TYPE 255 announces an unknown V1 type. "
                       "Repeatable."),
        QStringLiteral("TYPE[@ADDRESS]"));
    const QCommandLineOption hubOpt(
        QStringLiteral("hub"),
        QStringLiteral("A hub of type 0 or 4 with sensors in its slots: SLOT.ID=TYPE entries, "
                       "slot 1-9, sensor id 1-3, e.g. 0@20:1.1=1,9.3=6. Its point stream carries "
                       "each sensor's packets with their slot and id. Repeatable."),
        QStringLiteral("TYPE[@ADDRESS]:SLOT.ID=TYPE,..."));
    const QCommandLineOption rateOpt(
        QStringLiteral("rate"),
        QStringLiteral("Points per second per sensor (IMU samples for data type 6); "
                       "default 100000."),
        QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption typeOpt(
        QStringLiteral("data-type"),
        QStringLiteral("Point data type 0-8 of every sensor; default 0. The host's coordinate "
                       "command switches between the Cartesian and spherical form."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption workOpt(
        QStringLiteral("work-state"),
        QStringLiteral("Work state reported by heartbeats: 0 initializing, 1 normal, 2 power "
                       "saving, 3 standby, 4 error; default 1."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption statusOpt(
        QStringLiteral("status-code"),
        QStringLiteral("Status code reported by heartbeats (bits 30-31: 0 normal, 1 warning, "
                       "2 error); default 0. Accepts 0x."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption faultOpt(
        QStringLiteral("fault"),
        QStringLiteral(
            "A scripted fault for the device with code or address TARGET. KIND: "
            "silence, late, wrong-id, return-code, bad-crc, truncated, garbage, "
            "foreign. Options: set=N id=N (which replies; any by default), count=N "
            "(frames; -1 until the end), delay=MS (late), code=N (return-code), "
            "cut=N (truncated), broadcasts (broadcasts too). A silence without set "
            "and id also mutes the points. Upgrade steps are faulted the same way, e.g. "
            "127.0.0.2,return-code,set=0,id=0x21,count=4,code=1 refuses an SDK sensor's first "
            "four data chunks and then accepts, 127.0.0.2,silence,set=0,id=9 leaves the "
            "first generation's chunks unanswered. Repeatable."),
        QStringLiteral("TARGET,KIND[,OPTION...]"));
    const QCommandLineOption upgradeOpt(QStringLiteral("upgrade"), devsim::UpgradeScriptHelp(),
                                        QStringLiteral("TARGET,ITEM[,ITEM...]"));
    // Added separately from the other options, before parser.addOptions below.
    parser.addOption(upgradeOpt);
    const QCommandLineOption broadcastOpt(
        QStringLiteral("broadcast-ms"),
        QStringLiteral("Broadcast period in milliseconds, 1-1000; default 1000."),
        QStringLiteral("MS"), QStringLiteral("1000"));
    const QCommandLineOption rebootOpt(
        QStringLiteral("reboot-ms"),
        QStringLiteral("How long a device stays silent after a reboot command; default 3000."),
        QStringLiteral("MS"), QStringLiteral("3000"));
    const QCommandLineOption durationOpt(
        QStringLiteral("duration"),
        QStringLiteral("Stop after this many seconds; default 0, run until interrupted."),
        QStringLiteral("S"), QStringLiteral("0"));
    const QCommandLineOption everyOpt(
        QStringLiteral("status-every"),
        QStringLiteral("Print each device's link and stream counters every S seconds; "
                       "default 5, 0 never."),
        QStringLiteral("S"), QStringLiteral("5"));
    parser.addOptions({sensorOpt, v1Opt, hubOpt, rateOpt, typeOpt, workOpt, statusOpt, faultOpt,
                       broadcastOpt, rebootOpt, durationOpt, everyOpt});
    parser.process(app);

    // Command line errors return 2; failures to start the devices return 1.
    auto fail = [](const QString& why) {
        std::fprintf(stderr, "quend-devsim: %s\n", qPrintable(why));
        return 2;
    };
    long long rate = 0, dataType = 0, workState = 0, statusCode = 0, broadcastMs = 0, rebootMs = 0,
              duration = 0, every = 0;
    // These ranges hold for every device: the 1-1000 ms broadcast period matches what CheckConfig
    // demands, and data type 0-8 matches its point types.
    if (!ParseNumber(parser.value(rateOpt), 1, 100000000, rate) ||
        !ParseNumber(parser.value(typeOpt), 0, 8, dataType) ||
        !ParseNumber(parser.value(workOpt), 0, 255, workState) ||
        !ParseNumber(parser.value(statusOpt), 0, 0xFFFFFFFFLL, statusCode) ||
        !ParseNumber(parser.value(broadcastOpt), 1, 1000, broadcastMs) ||
        !ParseNumber(parser.value(rebootOpt), 0, 600000, rebootMs) ||
        !ParseNumber(parser.value(durationOpt), 0, 1000000, duration) ||
        !ParseNumber(parser.value(everyOpt), 0, 3600, every)) {
        return fail(QStringLiteral("a numeric option is out of range (see --help)"));
    }

    std::vector<PlannedDevice> planned;
    // A hub's text is split at its first colon into head and slot list, and an empty slot list
    // after the colon is allowed. The device is planned before the final check, but main stops as
    // soon as the check fails.
    auto plan = [&](const QString& text, bool v1, bool hub) {
        PlannedDevice device;
        QString head = text;
        std::vector<devsim::SubSensorConfig> subs;
        if (hub) {
            const int colon = text.indexOf(QLatin1Char(':'));
            if (colon < 0 || !ParseSlots(text.mid(colon + 1), subs)) {
                return false;
            }
            head = text.left(colon);
        }
        int type = 0;
        if (!ParseTypeAndAddress(head, type, device.config.address, device.explicitAddress)) {
            return false;
        }
        device.config.deviceType = type;
        device.config.v1Only = v1;
        device.config.subSensors = subs;
        device.config.pointsPerSecond = static_cast<int>(rate);
        device.config.dataType = static_cast<int>(dataType);
        device.config.workState = static_cast<uint8_t>(workState);
        device.config.statusCode = static_cast<uint32_t>(statusCode);
        device.config.broadcastIntervalMs = static_cast<int>(broadcastMs);
        device.config.rebootMs = static_cast<int>(rebootMs);
        // Sensors behind the hub report the same work state and status code as the hub.
        for (devsim::SubSensorConfig& sub : device.config.subSensors) {
            sub.workState = static_cast<uint8_t>(workState);
            sub.statusCode = static_cast<uint32_t>(statusCode);
        }
        planned.push_back(device);
        // An SDK sensor must not have a hub type and a hub must have one; a V1 device passes
        // whatever its type, leaving the rest to CheckConfig in sim.Add.
        return (hub == devsim::IsHubType(type)) || v1;
    };
    // Devices are planned in the order sensors, V1 sensors, hubs, and addresses are handed out in
    // that order below.
    for (const QString& s : parser.values(sensorOpt)) {
        if (!plan(s, false, false)) {
            return fail(QStringLiteral("bad --sensor %1").arg(s));
        }
    }
    for (const QString& s : parser.values(v1Opt)) {
        if (!plan(s, true, false)) {
            return fail(QStringLiteral("bad --v1-sensor %1").arg(s));
        }
    }
    for (const QString& s : parser.values(hubOpt)) {
        if (!plan(s, false, true)) {
            return fail(QStringLiteral("bad --hub %1").arg(s));
        }
    }
    if (planned.empty()) {
        return fail(QStringLiteral("no device given (see --help)"));
    }

    // Addresses not given go to 127.0.0.2 upwards, past the ones given.
    std::set<quint32> taken;
    for (const PlannedDevice& device : planned) {
        if (device.explicitAddress) {
            taken.insert(device.config.address.toIPv4Address());
        }
    }
    quint32 next = QHostAddress(QStringLiteral("127.0.0.2")).toIPv4Address();
    for (PlannedDevice& device : planned) {
        if (!device.explicitAddress) {
            // Skips every address taken so far, given or handed out.
            while (taken.count(next) != 0) {
                ++next;
            }
            device.config.address = QHostAddress(next);
            taken.insert(next);
        }
        // Applied to every device, so codes and poses always follow from the final address.
        NameByAddress(device.config);
    }

    // Checked only after parsing, so bad options are reported even outside the isolated network.
    if (!devsim::DevSim::NetworkIsIsolated()) {
        std::fprintf(stderr,
                     "quend-devsim: other network interfaces than loopback are visible; "
                     "simulated devices broadcast, so run this inside a private network "
                     "namespace: scripts/isolated build/bin/quend-devsim ...\n");
        return 1;
    }

    devsim::DevSim sim;
    sim.SetEventSink(Print);
    for (const PlannedDevice& device : planned) {
        // Add returns null when the device cannot be set up, and LastError gives the reason;
        // CheckConfig's text is expected there.
        if (sim.Add(device.config) == nullptr) {
            std::fprintf(stderr, "quend-devsim: %s\n", qPrintable(sim.LastError()));
            return 1;
        }
        Print(Describe(device.config));
    }
    for (const QString& text : parser.values(faultOpt)) {
        QString target;
        devsim::FaultRule rule;
        if (!ParseFault(text, target, rule)) {
            return fail(QStringLiteral("bad --fault %1").arg(text));
        }
        // A target may be a code or an address; an address match found in the loop takes the place
        // of the code match.
        devsim::SimDevice* device = sim.Find(target);
        for (devsim::SimDevice* d : sim.Devices()) {
            if (d->Config().address == QHostAddress(target)) {
                device = d;
            }
        }
        if (device == nullptr) {
            return fail(QStringLiteral("--fault: no device %1").arg(target));
        }
        device->AddFault(rule);
        // Prints the rule as given, without the target.
        Print(
            QStringLiteral("%1: fault %2").arg(device->Code(), text.section(QLatin1Char(','), 1)));
    }
    for (const QString& text : parser.values(upgradeOpt)) {
        // The text up to the first comma is the target; the rest is handed to ParseUpgradeScript.
        const QString target = text.section(QLatin1Char(','), 0, 0);
        devsim::SimDevice* device = sim.Find(target);
        for (devsim::SimDevice* d : sim.Devices()) {
            if (d->Config().address == QHostAddress(target)) {
                device = d;
            }
        }
        if (device == nullptr) {
            return fail(QStringLiteral("--upgrade: no device %1").arg(target));
        }
        // The device's current scripts are read, passed to ParseUpgradeScript with the items and
        // set back only when it reports no error, so an error leaves the device's scripts as they
        // were.
        devsim::V1FirmwareScript v1 = device->V1Script();
        devsim::SdkFirmwareScript sdk = device->SdkScript();
        const QString why = devsim::ParseUpgradeScript(text.section(QLatin1Char(','), 1), v1, sdk);
        if (!why.isEmpty()) {
            return fail(QStringLiteral("bad --upgrade %1: %2").arg(text, why));
        }
        device->SetV1FirmwareScript(v1);
        device->SetSdkFirmwareScript(sdk);
        Print(QStringLiteral("%1: upgrade %2")
                  .arg(device->Code(), text.section(QLatin1Char(','), 1)));
    }
    // Faults and upgrade scripts are set before the event loop starts, so they are in place before
    // any frame is sent.
    Print(QStringLiteral("serving %1 device(s); stop with Ctrl-C").arg(planned.size()));

    // The handler only sets g_stop; this timer checks it every 100 ms and quits from the event
    // loop's own thread, so a stop takes effect within about a tenth of a second.
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &app, [&] {
        if (g_stop) {
            app.quit();
        }
    });
    stopPoll.start(100);
    // Duration is at most 1000000 s, so duration * 1000 = 1e9 ms still fits in int.
    if (duration > 0) {
        QTimer::singleShot(static_cast<int>(duration * 1000), &app, &QCoreApplication::quit);
    }
    QTimer statusTimer;
    // One line per device, in the order Devices returns, with its link state and counters so far.
    QObject::connect(&statusTimer, &QTimer::timeout, &app, [&] {
        for (devsim::SimDevice* d : sim.Devices()) {
            const devsim::DeviceStatus s = d->Status();
            Print(QStringLiteral("%1: %2%3, %4 heartbeats, %5 packets (%6 points) sent, %7 "
                                 "skipped")
                      .arg(d->Code(),
                           s.linked ? QStringLiteral("linked to %1").arg(s.hostAddress.toString())
                                    : QStringLiteral("not linked"),
                           s.sampling ? QStringLiteral(", sampling") : QString())
                      .arg(s.heartbeats)
                      .arg(s.packetsSent)
                      .arg(s.pointsSent)
                      .arg(s.packetsSkipped));
        }
    });
    // Every is at most 3600 s, or 3600000 ms; 0 leaves the timer stopped, so nothing is printed on
    // a schedule.
    if (every > 0) {
        statusTimer.start(static_cast<int>(every * 1000));
    }
    // Runs until app.quit, which the stop flag or the duration timer triggers; its result becomes
    // the exit code.
    const int rc = app.exec();
    Print(QStringLiteral("stopping"));
    return rc;
}
