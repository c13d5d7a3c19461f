#pragma once

#include <memory>

#include <QMainWindow>
#include <QMap>
#include <QString>

class AnnouncementSubWindow;
class QVBoxLayout;

namespace Ui {
class notification_window;
}

// The notification centre: the current notices as a scrolling list of entries, the count of
// entries at the top and a button that clears the list. Fills the list when the notice manager
// announces its notices.
// GUI thread. Built without a parent after the notice manager; the main window's dock takes it.
class AnnouncementWindow : public QMainWindow {
    Q_OBJECT

public:
    AnnouncementWindow();
    ~AnnouncementWindow() override;

    QSize sizeHint() const override;

signals:
    // The number of entries, at every refresh of the count.
    void MsgNoticeCountChanged(int count);

private slots:
    void MsgUpdateNoticesHandle();
    void MsgSubWindowCloseHandle(QString key);
    void on_pushButton_clearall_clicked();

private:
    void RemoveEntry(AnnouncementSubWindow* entry);
    void RefreshCount();

    std::unique_ptr<Ui::notification_window> m_ui;
    QVBoxLayout* m_entryLayout = nullptr;
    QMap<QString, AnnouncementSubWindow*> m_entries;
};
