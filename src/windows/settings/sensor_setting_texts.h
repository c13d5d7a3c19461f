#pragma once

#include <QString>

#include "devices/device_records.h"

class QComboBox;
class QLabel;

// label_device_type on the Fasta page: the sensor families by DeviceType, "Type Error" for
// anything else.
QString FastaPageTypeText(int deviceType);
// label_device_type on the standard-sensor page: "ELMET" for 3, "HESTA" for 5, "Type Error"
// otherwise.
QString StdPageTypeText(int deviceType);

// The fan, echo-type and IMU-rate labels and combos of a sensor page from the sensor's record:
// values without a text leave the fan and echo labels alone and select index 0; an IMU rate
// other than 0 or 1 reads "Undefined".
void ShowFanEchoImu(const LidarInfo& info, QLabel& fanLabel, QComboBox& fanCombo, QLabel& echoLabel,
                    QComboBox& echoCombo, QLabel& imuLabel, QComboBox& imuCombo);
