#pragma once

#include <QString>

#include "devsim_sdk_firmware.h"
#include "devsim_v1_firmware.h"

// The command line's way to script how a device plays its side of a firmware upgrade.
namespace devsim {

// What --upgrade lists in --help.
QString UpgradeScriptHelp();

// Applies "KEY=VALUE,KEY,..." (see UpgradeScriptHelp) to the two scripts. Empty when every item
// was understood, else what was not (the scripts may then be half changed).
QString ParseUpgradeScript(const QString& text, V1FirmwareScript& v1, SdkFirmwareScript& sdk);

}  // namespace devsim
