/*
 * Turns raw values from a sensor record into page text. Two tables map DeviceType to a family
 * name, one per page, and one helper fills a page's fan, echo-type and IMU-rate labels and combos
 * from a LidarInfo.
 */
#include "windows/settings/sensor_setting_texts.h"

#include <QComboBox>
#include <QLabel>

#include "windows/settings/SensorSettingsProcedure.h"

// Every type other than 7 falls through to the procedure's shared table.
QString FastaPageTypeText(int deviceType)
{
    // The Fasta page's own table differs from the shared one only in the name of type 7.
    return deviceType == 7 ? QStringLiteral("DOVRA")
                           : SensorSettingsProcedure::DeviceTypeText(deviceType);
}

QString StdPageTypeText(int deviceType)
{
    // Only 3 and 5 have names here; type 4, for example, yields "Type Error".
    switch (deviceType) {
        case 3:
            return QStringLiteral("ELMET");
        case 5:
            return QStringLiteral("HESTA");
        default:
            return QStringLiteral("Type Error");
    }
}

void ShowFanEchoImu(const LidarInfo& info, QLabel& fanLabel, QComboBox& fanCombo, QLabel& echoLabel,
                    QComboBox& echoCombo, QLabel& imuLabel, QComboBox& imuCombo)
{
    if (info.fan == 0) {
        fanLabel.setText(QStringLiteral("OFF"));
    } else if (info.fan == 1) {
        fanLabel.setText(QStringLiteral("ON"));
    }
    // Fan 1 selects index 1 and every other value selects index 0, matching the OFF and ON order
    // used for the label.
    fanCombo.setCurrentIndex(info.fan == 1 ? 1 : 0);

    static const char* const kEchoTexts[] = {"Single First", "Single Strongest", "Dual Return"};
    // The combo's entries follow the table's order: returnMode 1, for example, shows "Single
    // Strongest" and selects index 1.
    if (info.returnMode <= 2) {
        echoLabel.setText(QLatin1String(kEchoTexts[info.returnMode]));
        echoCombo.setCurrentIndex(info.returnMode);
    } else {
        echoCombo.setCurrentIndex(0);
    }

    // Only 0 and 1 have a text: rate 1 shows "200Hz" and selects index 1.
    if (info.imuRate == 0 || info.imuRate == 1) {
        imuLabel.setText(info.imuRate == 0 ? QStringLiteral("0Hz") : QStringLiteral("200Hz"));
        imuCombo.setCurrentIndex(info.imuRate);
    } else {
        imuLabel.setText(QStringLiteral("Undefined"));
        imuCombo.setCurrentIndex(0);
    }
}
