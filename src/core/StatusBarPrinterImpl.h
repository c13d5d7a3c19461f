#pragma once

#include <QObject>
#include <QString>

// The status bar printer's relay: passes each text on with the number of the label it is for.
// Lives in the printer's thread; use through queued signals only. Has no data of its own.
class StatusBarPrinterImpl : public QObject {
    Q_OBJECT

public slots:
    void MsgPrintToLabel1Handle(QString str);
    void MsgPrintToLabel2Handle(QString str);

signals:
    // index 1 is the main window's first status-bar label, 2 its second.
    void MsgStatusBarLabelDisplay(int index, QString str);
};
