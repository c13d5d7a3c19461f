/*
 * Turns a comma-separated list of upgrade items into changes on a V1FirmwareScript and an
 * SdkFirmwareScript. A static table pairs each item name with its inclusive value range and a
 * setter. ParseUpgradeScript splits the text and looks each item up in that table. It then checks
 * that a value is present exactly when the entry is not a flag, range-checks the value and calls
 * the setter. Items are applied in the order given, so a repeated name ends with its last value.
 */
#include "devsim_upgrade_script.h"

#include <QStringList>

#include <functional>
#include <limits>
#include <vector>

namespace devsim {

namespace {

// Base 0 makes toLongLong accept decimal, 0x hex and leading-0 octal, so "0xA7" and "167" both
// give 167 and "010" gives 8. A non-number or an out-of-range number returns false, but value has
// still been overwritten.
bool Number(const QString& text, long long low, long long high, long long& value)
{
    bool ok = false;
    value = text.trimmed().toLongLong(&ok, 0);
    return ok && value >= low && value <= high;
}

// One scriptable item: its name, the range its value must fall in, and the setter that writes the
// value into one or both scripts.
struct Key {
    const char* name;
    long long low;
    long long high;  // low > high: a flag without value
    // Flags receive 0 here, because ParseUpgradeScript reads no value for them.
    std::function<void(long long, V1FirmwareScript&, SdkFirmwareScript&)> apply;
};

// Used as high with a low of 1, so high < low marks an entry that takes no value.
constexpr long long kFlag = -1;

// Built once as a function-local static and returned by reference, so pointers into it stay valid
// after the call. Each range fits the setter's target type: for example, 0..255 fits the uint8_t
// fields and 0..65535 fits chunkSize. This keeps every narrowing cast lossless.
const std::vector<Key>& Keys()
{
    using V1 = V1FirmwareScript;
    using Sdk = SdkFirmwareScript;
    static const std::vector<Key> keys = {
        {"enter-code", 0, 255,
         [](long long v, V1& s, Sdk&) { s.enterCode = static_cast<uint8_t>(v); }},
        {"enter-repeats", 0, 1000,
         [](long long v, V1& s, Sdk&) { s.enterCodeRepeats = static_cast<int>(v); }},
        {"loader-enter-code", 0, 255,
         [](long long v, V1& s, Sdk&) { s.loaderEnterCode = static_cast<uint8_t>(v); }},
        {"erase-steps", 0, 1000,
         [](long long v, V1& s, Sdk&) { s.eraseProgressReplies = static_cast<int>(v); }},
        {"erase-step-ms", 0, 600000,
         [](long long v, V1& s, Sdk&) { s.eraseProgressIntervalMs = static_cast<int>(v); }},
        {"erase-never", 1, kFlag, [](long long, V1& s, Sdk&) { s.eraseCompletes = false; }},
        {"chunk", 0, 65535,
         [](long long v, V1& s, Sdk&) { s.chunkSize = static_cast<uint16_t>(v); }},
        {"md5-fail-code", 0, 255,
         [](long long v, V1& s, Sdk&) { s.md5FailCode = static_cast<uint8_t>(v); }},
        {"after-loader", 1, kFlag,
         [](long long, V1& s, Sdk&) { s.afterUpgrade = V1FirmwareScript::Return::Loader; }},
        {"after-never", 1, kFlag,
         [](long long, V1& s, Sdk&) { s.afterUpgrade = V1FirmwareScript::Return::Never; }},
        {"startup-state", 0, 255,
         [](long long v, V1& s, Sdk&) { s.startupWorkState = static_cast<uint8_t>(v); }},
        {"startup-status", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
         [](long long v, V1& s, Sdk&) { s.startupStatus = static_cast<int32_t>(v); }},
        {"startup-step", 0, 1000,
         [](long long v, V1& s, Sdk&) { s.startupStep = static_cast<uint32_t>(v); }},
        {"old-version", 1, kFlag,
         [](long long, V1& v1, Sdk& sdk) {
             // old-version is the only entry whose setter changes both scripts.
             v1.newVersion = false;
             sdk.newVersion = false;
         }},
        {"hub-overall", 0, 255,
         [](long long v, V1& s, Sdk&) { s.overallStatus = static_cast<int>(v); }},
        {"hub-sensor-status", 0, 255,
         [](long long v, V1& s, Sdk&) { s.subStatus = static_cast<uint8_t>(v); }},
        {"hub-sensor-percent", 0, 255,
         [](long long v, V1& s, Sdk&) { s.subPercent = static_cast<uint8_t>(v); }},
        {"busy", 0, 1000, [](long long v, V1&, Sdk& s) { s.busyReplies = static_cast<int>(v); }},
        {"complete-code", 0, 255,
         [](long long v, V1&, Sdk& s) { s.completeCode = static_cast<uint8_t>(v); }},
        {"progress-step", 0, 100,
         [](long long v, V1&, Sdk& s) { s.progressStep = static_cast<int>(v); }},
        {"progress-fail-from", 0, 1000000,
         [](long long v, V1&, Sdk& s) { s.failProgressFrom = static_cast<int>(v); }},
        {"progress-fail-count", 0, 1000000,
         [](long long v, V1&, Sdk& s) { s.failProgressCount = static_cast<int>(v); }},
        {"progress-percent", 0, 255,
         [](long long v, V1&, Sdk& s) { s.reportedPercent = static_cast<uint8_t>(v); }},
    };
    return keys;
}

}  // namespace

// The item names listed here are the same strings that Keys() matches.
QString UpgradeScriptHelp()
{
    return QStringLiteral(
        "How the device with code or address TARGET plays its side of a firmware upgrade. "
        "First generation (its own upgrade, set 0 ids 7-11, and the sensors behind a hub, ids "
        "192-196): enter-code=N with enter-repeats=N (the first N enter requests answered N, "
        "e.g. 167 or 0), loader-enter-code=N, erase-steps=N and erase-step-ms=MS (progress "
        "replies before the erase ends), erase-never (the erase never ends), chunk=N (granted "
        "chunk size), md5-fail-code=N, after-loader or after-never (what the reboot after the "
        "upgrade brings back instead of the application), startup-state=N, "
        "startup-status=N and startup-step=N (the restarted application's heartbeats: the "
        "status value climbs from N by the step to 30 in work state 0; another work state or "
        "step 0 never ends the start-up), hub-overall=N with hub-sensor-status=N and "
        "hub-sensor-percent=N (every progress reply of the hub). SDK sensors: busy=N (busy "
        "replies first), complete-code=N (transfer complete), progress-step=N, "
        "progress-percent=N (reported instead of the ramp), progress-fail-from=N with "
        "progress-fail-count=N (refused progress queries). Both: old-version (the reboot keeps "
        "the version that ran before). Refusing, delaying or silencing a given step, also N "
        "times and then accepting it, is a --fault on its set and id with count=N. "
        "Repeatable.");
}

QString ParseUpgradeScript(const QString& text, V1FirmwareScript& v1, SdkFirmwareScript& sdk)
{
    // SkipEmptyParts drops empty items, so a doubled or trailing comma is accepted. Text made only
    // of commas still ends in the error below.
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (items.isEmpty()) {
        return QStringLiteral("no upgrade script given");
    }
    for (const QString& item : items) {
        // Splits on every '=', so "chunk=1=2" yields three parts and is reported as unknown. kv[0]
        // always exists because every item is non-empty.
        const QStringList kv = item.split(QLatin1Char('='));
        const Key* found = nullptr;
        // Table names are distinct, so at most one entry matches. Only the key is trimmed here;
        // the value is trimmed in Number, so " chunk = 512 " is accepted.
        for (const Key& key : Keys()) {
            if (kv[0].trimmed() == QLatin1String(key.name)) {
                found = &key;
            }
        }
        if (found == nullptr || kv.size() > 2) {
            return QStringLiteral("unknown upgrade item \"%1\"").arg(item);
        }
        // A flag must come without '=', and a valued entry must come with one. For example,
        // "erase-never=1", "erase-never=" and a bare "chunk" all fail here.
        const bool flag = found->high < found->low;
        long long value = 0;
        if (flag != (kv.size() == 1) || (!flag && !Number(kv[1], found->low, found->high, value))) {
            return QStringLiteral("bad upgrade item \"%1\"").arg(item);
        }
        found->apply(value, v1, sdk);
    }
    return {};
}

}  // namespace devsim
