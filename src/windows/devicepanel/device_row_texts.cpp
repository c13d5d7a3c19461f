/*
 * Maps a device's raw report to what the rows and the sampling dialog show. State and work state
 * pick a state text, a label colour and whether the status word is shown. The status word itself
 * is decoded into tool-tip lines from bit-field tables. The sensor and hub tables share one
 * decoder, and both row kinds share the normal-state work texts, while their other choices differ
 * case by case. An empty optional means the row leaves everything as it is; an empty string means
 * no text exists for that state.
 */
#include "windows/devicepanel/device_row_texts.h"

#include <QStringList>

#include "devices/device_state.h"

namespace {

// One entry names one value of a bit field: the field is (statusCode >> shift) & mask, and the
// entry matches when the field equals value.
struct BitItem {
    int shift;
    uint32_t mask;
    uint32_t value;
    const char* text;
};

// Sensor status word: bits 0-16; bits 9, 13 and 14-16 always name their state.
constexpr BitItem kLidarStatusItems[] = {
    {0, 0x3, 1, "Temperature Exception"},  {0, 0x3, 2, "Temperature Extremely Exception"},
    {2, 0x3, 1, "Voltage High"},           {2, 0x3, 2, "Voltage Extremely High"},
    {4, 0x3, 1, "Motor in Warning State"}, {4, 0x3, 2, "Motor in Error State, Unable to Work"},
    {6, 0x3, 1, "Dirty or Blocked"},       {8, 0x1, 1, "Firmware Abnormal"},
    {9, 0x1, 0, "No PPS Signal"},          {9, 0x1, 1, "PPS Signal is OK"},
    {10, 0x1, 1, "Motor Failure"},         {11, 0x1, 1, "Fan Abnormal"},
    {12, 0x1, 1, "System Heating"},        {13, 0x1, 0, "No 1588 Signal"},
    {13, 0x1, 1, "1588 Signal is OK"},     {14, 0x7, 0, "No Synchronicity"},
    {14, 0x7, 1, "1588 Synchronicity"},    {14, 0x7, 2, "GPS Synchronicity"},
    {14, 0x7, 3, "PPS Synchronicity"},     {14, 0x7, 4, "Synchronicity Abnormal"},
};

// Hub status word: bits 0-6.
constexpr BitItem kHubStatusItems[] = {
    {0, 0x3, 0, "No synchronization signal"},
    {0, 0x3, 1, "1588 synchronization"},
    {0, 0x3, 2, "GPS synchronization"},
    {2, 0x3, 1, "Temperature Exception"},
    {2, 0x3, 2, "Temperature Extremely Exception"},
    {4, 0x1, 1, "LiDAR State is Abnormal"},
    {5, 0x1, 1, "LiDAR Connection is Abnormal"},
    {6, 0x1, 1, "LiDAR Firmware is Abnormal"},
};

// Appends every matching entry in table order, joined by "\r\n". For sensor word 0x5, bits 0-1 and
// 2-3 are both 1, giving "Temperature Exception" and "Voltage High". Bits 9, 13 and 14-16 are 0,
// so the tip goes on with "No PPS Signal", "No 1588 Signal" and "No Synchronicity". A field value
// without an entry, such as 3 in bits 0-1, adds nothing.
template <size_t N>
QString BuildTip(const BitItem (&items)[N], uint32_t statusCode)
{
    QString tip;
    for (const BitItem& item : items) {
        if (((statusCode >> item.shift) & item.mask) != item.value) {
            continue;
        }
        if (!tip.isEmpty()) {
            tip += QStringLiteral("\r\n");
        }
        tip += QLatin1String(item.text);
    }
    return tip;
}

// A display that always sets its text; codeShown defaults to false, so the status word stays
// hidden.
RowStateDisplay Display(const char* text, RowLabelStyle style, bool codeShown = false)
{
    RowStateDisplay display;
    display.stateText = QLatin1String(text);
    display.labelStyle = style;
    display.errorCodeShown = codeShown;
    return display;
}

// The texts of DeviceState 0 by work state 0 to 3; 4 differs between the rows.
std::optional<QString> NormalWorkText(int32_t workState, uint32_t statusCode)
{
    switch (workState) {
        case 0:
            // The status word is printed in decimal as a percentage: 42 gives "Initializing: 42%".
            // The trailing % is literal because only %1 is replaced.
            return QStringLiteral("Initializing: %1%").arg(statusCode);
        case 1:
            return QStringLiteral("Normal State");
        case 2:
            return QStringLiteral("Power-saving State");
        case 3:
            return QStringLiteral("Standby State");
        // Work state 4 and any other value get no text here; both callers handle 4 before asking.
        default:
            return std::nullopt;
    }
}

}  // namespace

QString LidarModelName(int deviceType)
{
    // Types without a name here, 4 among them, read "Type Error".
    switch (deviceType) {
        case 1:
            return QStringLiteral("Arkel");
        case 2:
            return QStringLiteral("Fasta");
        case 3:
            return QStringLiteral("Elmet");
        case 5:
            return QStringLiteral("Hesta");
        case 6:
            return QStringLiteral("Brenno");
        case 7:
            return QStringLiteral("GORVA");
        default:
            return QStringLiteral("Type Error");
    }
}

QString ChildLidarModelName(int deviceType)
{
    // Types 1 to 3 take their upper-case spellings; every other type, unknown ones included, falls
    // back to LidarModelName.
    switch (deviceType) {
        case 1:
            return QStringLiteral("ARKEL");
        case 2:
            return QStringLiteral("FASTA");
        case 3:
            return QStringLiteral("ELMET");
        default:
            // The other names are the same as in a direct sensor's row.
            return LidarModelName(deviceType);
    }
}

QString StatusCodeHex(uint32_t statusCode)
{
    // Padded to eight lower-case digits: 0x1F gives "0x0000001f".
    return QStringLiteral("0x%1").arg(statusCode, 8, 16, QLatin1Char('0'));
}

QString LidarStatusTip(uint32_t statusCode)
{
    return BuildTip(kLidarStatusItems, statusCode);
}

// A hub word of 0 still gives "No synchronization signal", because bits 0-1 name their zero value.
QString HubStatusTip(uint32_t statusCode)
{
    return BuildTip(kHubStatusItems, statusCode);
}

std::optional<RowStateDisplay> DeviceRowState(int32_t state, int32_t workState, uint32_t statusCode)
{
    switch (state) {
        // State 0 always returns a display, so the label goes back to transparent and the code is
        // hidden. Work state 4 is included: its text names an error while the label stays
        // transparent.
        case DeviceState::kNormal: {
            RowStateDisplay display;
            if (workState == 4) {
                display.stateText = QStringLiteral("Error State");
            } else if (const std::optional<QString> text = NormalWorkText(workState, statusCode)) {
                display.stateText = *text;
            }
            // An unknown work state keeps its text; the label and the code follow state 0.
            return display;
        }
        case DeviceState::kWarning:
            return Display("Warning!", RowLabelStyle::Yellow, true);
        case DeviceState::kError:
            return Display("Critical Error!", RowLabelStyle::Red, true);
        case DeviceState::kFirmwareException:
            return Display("Firmware exception, please upgrade firmware!", RowLabelStyle::Red);
        case DeviceState::kUpgrading:
            return Display("Upgrading State", RowLabelStyle::Transparent);
        // Only this case sets the offline flag.
        case DeviceState::kHeartbeatLost: {
            RowStateDisplay display = Display("Heart Beat Lost!", RowLabelStyle::Red);
            display.offline = true;
            return display;
        }
        // States without a case here give no display, so the row ignores the report.
        default:
            return std::nullopt;
    }
}

std::optional<RowStateDisplay> ChildRowState(bool found, int32_t state, int32_t workState,
                                             uint32_t statusCode)
{
    // A sensor the hub no longer lists reads "Disconnected" in red, whatever the other values are.
    if (!found) {
        return Display("Disconnected", RowLabelStyle::Red);
    }
    switch (state) {
        // Unlike a direct sensor's row, work state 4 turns the label red and shows the code, and
        // an unknown work state gives no display at all.
        case DeviceState::kNormal:
            if (workState == 4) {
                return Display("Error State", RowLabelStyle::Red, true);
            }
            if (const std::optional<QString> text = NormalWorkText(workState, statusCode)) {
                RowStateDisplay display;
                display.stateText = *text;
                return display;
            }
            return std::nullopt;
        case DeviceState::kWarning:
            return Display("Warning!", RowLabelStyle::Yellow, true);
        case DeviceState::kError:
            return Display("Critical Error!", RowLabelStyle::Red, true);
        case DeviceState::kUpgrading:
            return Display("Upgrading State", RowLabelStyle::Transparent);
        // A lost heartbeat reads "Disconnected" without the offline flag that DeviceRowState sets.
        case DeviceState::kHeartbeatLost:
            return Display("Disconnected", RowLabelStyle::Red);
        // There is no firmware-exception case here, so that state also lands in default and leaves
        // the row unchanged.
        default:
            return std::nullopt;
    }
}

// Picks the text by state and work state, then adds the line end for a child line. Warning and
// error carry the status word as eight hexadecimal digits followed by a space: a warning with 0x10
// gives "Warning state, error code: 0x00000010 ".
QString SamplingRefusalText(int32_t state, int32_t workState, uint32_t statusCode, bool childLine)
{
    QString text;
    switch (state) {
        case DeviceState::kNormal:
            switch (workState) {
                case 0:
                    text = QStringLiteral("Initializing state, cannot sample!");
                    break;
                case 1:
                    text = QStringLiteral("Normal state");
                    break;
                case 2:
                    text = QStringLiteral("Power-saving state, cannot sample!");
                    break;
                case 3:
                    text = QStringLiteral("Standby state, cannot sample!");
                    break;
                default:
                    // An unknown work state returns at once, so it gets no line end even as a
                    // child line.
                    return QString();
            }
            break;
        case DeviceState::kWarning:
            text = QStringLiteral("Warning state, error code: 0x%1 ")
                       .arg(statusCode, 8, 16, QLatin1Char('0'));
            break;
        case DeviceState::kError:
            text = QStringLiteral("Error state, error code: 0x%1 ")
                       .arg(statusCode, 8, 16, QLatin1Char('0'));
            break;
        case DeviceState::kFirmwareException:
            text = QStringLiteral("Firmware exception, need upgrading firmware!");
            break;
        case DeviceState::kUpgrading:
            text = QStringLiteral("Upgrading, other operations are not permitted!");
            break;
        case DeviceState::kHeartbeatLost:
            text = QStringLiteral("Heartbeat lost, need reconnection!");
            break;
        default:
            // An unknown state likewise returns empty, with no line end.
            return QString();
    }
    if (childLine) {
        text += QStringLiteral("\r\n");
    }
    return text;
}
