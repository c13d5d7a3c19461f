#pragma once

#include <memory>

#include <QDialog>
#include <QString>
#include <QStringList>

namespace Ui {
class StartSampleResultDialog;
}

// Says that sampling failed to start and, behind "details", why each refusing device refused;
// under a single connected hub the reasons go down to the hub's sensors.
// GUI thread; the play tool bar makes it as a local object, hands it the failed codes once and
// runs it modally.
class StartSampleResultDialog : public QDialog {
    Q_OBJECT

public:
    StartSampleResultDialog();
    ~StartSampleResultDialog() override;

    // Stores the codes and builds the details text from the devices' states now.
    void SetFailedDevices(const QStringList& codes);
    QString GetDetailsText() const { return m_detailsText; }

private slots:
    void on_pushButton_detail_clicked();
    void on_pushButton_ok_clicked();

private:
    void BuildLidarText();
    void BuildHubText();

    std::unique_ptr<Ui::StartSampleResultDialog> m_ui;
    QString m_detailsText;
    QStringList m_failedDevices;
};
