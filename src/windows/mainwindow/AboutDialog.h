#pragma once

#include <memory>

#include <QDialog>
#include <QString>

namespace Ui {
class about_dialog;
}

// The maker's name, the product title with its version, the web site as a link that opens in the
// desktop's browser and the support address as plain text. The company name and the two
// addresses are settings of the build. GUI thread; one instance lives as long as the main window,
// which runs it modally again for each "About" command.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    AboutDialog();
    ~AboutDialog() override;

private slots:
    // Hands the link to the desktop; a failure is only logged.
    void WebsiteLinkActivatedHandle(const QString& link);
    // Hides the dialog, which ends its modal run; the instance stays.
    void on_pushButton_ok_clicked();

private:
    std::unique_ptr<Ui::about_dialog> m_ui;
};
