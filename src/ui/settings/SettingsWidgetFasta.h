#pragma once

#include <QString>

#include "ui/settings/SettingsWidget.h"

// The settings page of a Fasta sensor (DeviceType 2). For now only its least form: the dialog can
// create, show and drop it, and it shows nothing. GUI thread.
class SettingsWidgetFasta : public SettingsWidget {
    Q_OBJECT

public:
    explicit SettingsWidgetFasta(QString code);

    void Activate() override;
    void Deactivate() override;

private:
    QString m_code;
};
