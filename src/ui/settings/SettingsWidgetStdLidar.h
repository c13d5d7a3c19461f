#pragma once

#include <QString>

#include "ui/settings/SettingsWidget.h"

// The settings page of a standard sensor (DeviceType 3 or 5). For now only its least form: the
// dialog can create, show and drop it, and it shows nothing. GUI thread.
class SettingsWidgetStdLidar : public SettingsWidget {
    Q_OBJECT

public:
    explicit SettingsWidgetStdLidar(QString code);

    void Activate() override;
    void Deactivate() override;

private:
    QString m_code;
};
