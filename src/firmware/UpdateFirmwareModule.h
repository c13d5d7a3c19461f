#pragma once

#include <memory>

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "firmware/update_firmware_progress.h"

class UpdateTaskerFactory;

// The firmware upgrade's facade: one upgrade handler per connected device of an upgradable type,
// the image path picked per device type, and one progress record per device of the current
// upgrade, refreshed from the handlers every progressPollMs while a record is still upgrading.
// GUI thread; the application core makes the one instance and keeps it for the whole run.
class UpdateFirmwareModule : public QObject {
    Q_OBJECT

public:
    // taskers: where the connected devices and the state machines come from; null for the
    // device manager of the application core and the real state machines.
    explicit UpdateFirmwareModule(int progressPollMs = 1000,
                                  std::shared_ptr<UpdateTaskerFactory> taskers = nullptr);
    // Deletes every handler (each stops its thread, bounded).
    ~UpdateFirmwareModule() override;

    // Brings the handlers in line with the connected devices: one for each of type 0 (hub),
    // 1, 2, 3 (first-generation sensors), 6, 7 (SDK sensors); none for the others.
    void RefreshHandlers();
    // Replaces the path for deviceType; a path stays until it is replaced.
    void SetFirmware(int deviceType, const QString& path);
    // Starts the upgrade of the listed devices. A listed code that no handler serves ends at
    // once as FailedRetry, so that no row waits for it for ever.
    void Start(const QStringList& codes);
    // The record of code; a code without one gets {0, Upgrading}, which is kept.
    UpdateFirmwareProgress GetState(const QString& code);

    // The codes that have a handler, ascending.
    QStringList GetHandlerCodes() const;
    bool IsPolling() const;

private:
    class Internal;
    Internal* m_internal = nullptr;
};
