#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

// The base of every page of the device settings dialog. The dialog calls Activate when it
// shows the page and Deactivate when it leaves it for another; it knows a page only through
// this class. GUI thread.
//
// A page's slots may wait in a message box or a blocking device call, and the dialog may
// rebuild its tree inside that wait and drop the page. So the dialog never deletes a page
// itself: it calls Dispose, which deletes the page at once when none of its slots runs, and
// otherwise once the outermost running slot has returned. A slot marks itself with a
// BusyScope and, after every box or blocking call, stops as soon as IsDisposed is true.
class SettingsWidget : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWidget(QWidget* parent = nullptr);

    // The page is about to be shown: refresh what it shows and start polling.
    virtual void Activate() = 0;
    // The page is being left: stop polling.
    virtual void Deactivate() = 0;

    // The dialog lets go of the page; the caller must not use it afterwards.
    void Dispose();
    // True once the dialog let go of the page while one of its slots was running.
    bool IsDisposed() const { return m_disposed; }

protected:
    // A modal box without parent, through the prompt seam; its answer.
    static QMessageBox::StandardButton Box(QMessageBox::Icon icon, const QString& title,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Yes);
    // The question before a reboot, with Yes and No.
    static QMessageBox::StandardButton AskReboot();
    // The box after a device took (result >= 0) or refused a new address.
    static void ShowIpResult(int result);
    // The box after a device, named as the box names it, took or refused the reboot.
    static void ShowRebootResult(int result, const QString& device);
    // The first octet of a static address: false, after its box, for 127 and for anything
    // outside 1 to 223.
    static bool AcceptFirstOctet(int first);

    // Marks a slot that may wait in a nested event loop, for as long as the scope lives.
    class BusyScope {
    public:
        explicit BusyScope(SettingsWidget& page);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        SettingsWidget& m_page;
    };

private:
    friend class SensorSettingsProcedure;

    int m_busyDepth = 0;
    bool m_disposed = false;
};
