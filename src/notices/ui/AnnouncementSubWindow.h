#pragma once

#include <cstdint>
#include <memory>

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QWidget>

namespace Ui {
class announcement_sub_window;
}

// One entry of the notification centre: the notice's title (a link to its web page when the
// page is an http or https address), its publish date, a Detail link that unfolds the message,
// an Ignore link that switches the notice off for good, and a close button. Every text from the
// service is shown as plain text.
// GUI thread. Built without a parent; the centre's entry layout takes it.
class AnnouncementSubWindow : public QWidget {
    Q_OBJECT

public:
    AnnouncementSubWindow(const QString& key, const QJsonObject& record);
    ~AnnouncementSubWindow() override;

    // Whether today lies strictly between the publish date and the expiration date; decided
    // once, at construction.
    bool IsCurrent() const { return m_current; }

    // Whether ignoring a notice asks first; one flag for the whole process, set at start and
    // cleared for the rest of the run by "Don't ask me next time".
    static bool IsAskBeforeIgnoring();
    static void SetAskBeforeIgnoring(bool ask);

signals:
    void MsgClose(QString key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_pushButton_close_clicked();
    void TitleLinkActivatedHandle(const QString& link);

private:
    void ReadRecord();
    void IgnoreNotice();

    bool m_current = true;
    bool m_messageShown = false;
    std::unique_ptr<Ui::announcement_sub_window> m_ui;
    QString m_key;
    QJsonObject m_record;
    QString m_title;
    QString m_message;
    QString m_source;
    int32_t m_ignoreLevel = 0;
    QDate m_publishDate;
    QDate m_expirationDate;
    QString m_url;
};
