#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// The texts the device rows and the sampling-result dialog show for a device's model, state and
// status word. Plain functions over values, so the tables are tested without widgets.

// The serial label's background: it tells the row's state at a glance.
enum class RowLabelStyle : int32_t { Transparent, Yellow, Red };

// What one state report changes on a row; a report the row ignores gives no display.
struct RowStateDisplay {
    std::optional<QString> stateText;  // none: the text stays as it is
    RowLabelStyle labelStyle = RowLabelStyle::Transparent;
    bool errorCodeShown = false;  // the status word in hexadecimal, with its tool tip rebuilt
    bool offline = false;         // heartbeat lost: the row stays connected but not online
};

// Model names in a directly connected sensor's row.
QString LidarModelName(int deviceType);
// Model names in the row of a sensor behind a hub, as the hub reports its type.
QString ChildLidarModelName(int deviceType);

// "0x" and the word as eight lower-case hexadecimal digits.
QString StatusCodeHex(uint32_t statusCode);
// The tool tip of a sensor's status word: one condition per line, "\r\n" between them.
QString LidarStatusTip(uint32_t statusCode);
// The tool tip of a hub's own status word.
QString HubStatusTip(uint32_t statusCode);

// A directly connected sensor's or a hub's row.
std::optional<RowStateDisplay> DeviceRowState(int32_t state, int32_t workState,
                                              uint32_t statusCode);
// The row of a sensor behind a hub; found is false when the hub no longer lists the sensor.
std::optional<RowStateDisplay> ChildRowState(bool found, int32_t state, int32_t workState,
                                             uint32_t statusCode);

// Why a device refused to start sampling, as the sampling-result dialog words it; empty for a
// state without a text. childLine gives the form of a line under a hub, which ends in "\r\n".
QString SamplingRefusalText(int32_t state, int32_t workState, uint32_t statusCode, bool childLine);
