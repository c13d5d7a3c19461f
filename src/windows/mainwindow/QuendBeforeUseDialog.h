#pragma once

#include <memory>

#include <QDialog>

namespace Ui {
class Quend_before_use_dialog;
}

// The advice shown at start-up before first use: which UDP ports and multicast groups the viewer
// uses, so that a firewall can allow them on the sensor-facing adapter, and the recommended
// firmware of each sensor kind. "OK" stores whether to show it again; "Go to Setting" starts the
// desktop's firewall settings program when one is installed and changes no rule itself.
// GUI thread; built without parent on the caller's stack for one modal run.
class QuendBeforeUseDialog : public QDialog {
    Q_OBJECT

public:
    QuendBeforeUseDialog();
    ~QuendBeforeUseDialog() override;

    // The first firewall settings program found on the path, empty when none is installed.
    static QString FindFirewallSettingsProgram();

private slots:
    // Stores the opposite of the check box under "before_use_notice_enable" and closes.
    void on_pushButton_ok_clicked();
    // Starts the firewall settings program, if any; the dialog stays open.
    void on_pushButton_goto_set_clicked();

private:
    std::unique_ptr<Ui::Quend_before_use_dialog> m_ui;
};
