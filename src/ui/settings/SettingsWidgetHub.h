#pragma once

#include <QString>

#include "ui/settings/SettingsWidget.h"

// The settings page of a hub (DeviceType 0 or 4). For now only its least form: the dialog can
// create, show and drop it, and it shows nothing. GUI thread.
class SettingsWidgetHub : public SettingsWidget {
    Q_OBJECT

public:
    explicit SettingsWidgetHub(QString code);

    void Activate() override;
    void Deactivate() override;

private:
    QString m_code;
};
