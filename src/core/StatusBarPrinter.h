#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

class QThread;
class StatusBarPrinterImpl;

// Lets any thread put a text into one of the main window's two status-bar labels without
// touching a widget: the static print operations emit on the core's printer, the relay in the
// printer's own thread passes the text on with its label number, and the main window sets the
// label in the GUI thread. Texts printed before a window is attached are dropped.
// Built and attached in the GUI thread; PrintLabel1 and PrintLabel2 may be called from any thread
// once the core holds the printer. The printer thread runs until the printer is deleted.
//
// Only a label's newest text matters, so each label has at most one text on its way: while one
// is between the printer and the window, a newer text waits in its place and replaces any
// older one that waits, and it goes out once the window has set the one before. A window that
// falls behind therefore finds one text per label, never a backlog.
class StatusBarPrinter : public QObject {
    Q_OBJECT

public:
    StatusBarPrinter();
    // Stops the printer thread and waits for it.
    ~StatusBarPrinter() override;

    // Never block and never fail; a text nobody receives is lost.
    static void PrintLabel1(const QString& str);
    static void PrintLabel2(const QString& str);

    // Connects the relay to mainWindow's MsgStatusBarDisplayHandle(int, QString), queued, when
    // mainWindow is a ViewerMainwindow; a null pointer or any other object is ignored.
    void AttachMainWindow(QObject* mainWindow);

signals:
    void MsgWriteToLabel1(QString str);
    void MsgWriteToLabel2(QString str);

private:
    static constexpr int kLabelCount = 2;

    // Any thread: the label's newest text; sends it to the relay unless one is on its way.
    void Offer(int label, const QString& text);
    // The label's text on its way was set (or dropped, without a window): sends the one that
    // waits, if any.
    void Delivered(int label);
    void SendToRelay(int label, const QString& text);

    QThread* m_thread = nullptr;
    StatusBarPrinterImpl* m_impl = nullptr;
    // Guards m_waiting, m_hasWaiting, m_onItsWay and m_windowAttached.
    QMutex m_textMutex;
    QString m_waiting[kLabelCount];
    bool m_hasWaiting[kLabelCount] = {false, false};
    bool m_onItsWay[kLabelCount] = {false, false};
    bool m_windowAttached = false;
};
