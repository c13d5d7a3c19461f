/*
 * Keeps the notification centre's list in step with the notice manager. Each MsgUpdateNotice adds
 * an entry for every shown notice that is current and not yet listed. Entries leave through their
 * own close signal or through Clear all. m_entries maps keys to listed entries, and its size
 * drives the count label, the page shown and MsgNoticeCountChanged.
 */
#include "notices/ui/AnnouncementWindow.h"

#include <QSpacerItem>
#include <QVBoxLayout>

#include "notices/NoticeManager.h"
#include "notices/ui/AnnouncementSubWindow.h"
#include "widgets/UiResources.h"
#include "ui_notification_window.h"

AnnouncementWindow::AnnouncementWindow()
    : QMainWindow(nullptr), m_ui(std::make_unique<Ui::notification_window>())
{
    // The centre listens to the notice manager itself, which the start-up initialiser owns and
    // whose announcement it re-emits; so the windows need nothing from the start-up code.
    if (NoticeManager* notices = NoticeManager::GetInstance()) {
        // Without a manager at this point, the centre is never filled.
        connect(notices, &NoticeManager::MsgUpdateNotice, this,
                &AnnouncementWindow::MsgUpdateNoticesHandle);
    }
    LoadUiResources();
    m_ui->setupUi(this);
    m_ui->label_notice_state->setText(QStringLiteral("No notification"));
    // Page 0 holds the empty-state label and page 1 the list; RefreshCount switches between them.
    m_ui->stackedWidget->setCurrentIndex(0);
    m_entryLayout = new QVBoxLayout(m_ui->announcement_widget);
    m_entryLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_entryLayout->setSpacing(6);
    m_entryLayout->setContentsMargins(0, 0, 0, 0);
    m_ui->pushButton_clearall->setCursor(Qt::PointingHandCursor);
}

AnnouncementWindow::~AnnouncementWindow() = default;

QSize AnnouncementWindow::sizeHint() const
{
    return {400, 300};
}

void AnnouncementWindow::MsgUpdateNoticesHandle()
{
    AnnouncementMap shown;
    if (NoticeManager* notices = NoticeManager::GetInstance()) {
        notices->GetShownNotices(shown);
    }
    // An empty update keeps any listed entries and changes only the empty-state text.
    if (shown.isEmpty()) {
        m_ui->label_notice_state->setText(QStringLiteral("No notifications available"));
        RefreshCount();
        return;
    }
    // The trailing spacer is removed first so that new entries are appended above it; it is added
    // back after them.
    for (int i = 0; i < m_entryLayout->count(); ++i) {
        if (QSpacerItem* spacer = m_entryLayout->itemAt(i)->spacerItem()) {
            m_entryLayout->removeItem(spacer);
            delete spacer;
            break;
        }
    }
    for (auto it = shown.constBegin(); it != shown.constEnd(); ++it) {
        if (m_entries.contains(it.key())) {
            continue;
        }
        auto* entry = new AnnouncementSubWindow(it.key(), it.value());
        // A notice that is not current is never listed; it is built again and dropped at every
        // later update.
        if (!entry->IsCurrent()) {
            delete entry;
            continue;
        }
        m_entryLayout->addWidget(entry, 0);
        m_entries.insert(it.key(), entry);
        connect(entry, &AnnouncementSubWindow::MsgClose, this,
                &AnnouncementWindow::MsgSubWindowCloseHandle);
    }
    // The spacer takes the free height, so the entries stack at the top.
    m_entryLayout->addItem(new QSpacerItem(40, 200, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Each entry is one layout item, so the spacer's index equals the entry count: with three
    // entries it is item 3.
    m_entryLayout->setStretch(m_entries.size(), 1);
    RefreshCount();
}

void AnnouncementWindow::MsgSubWindowCloseHandle(QString key)
{
    AnnouncementSubWindow* entry = m_entries.value(key, nullptr);
    // A key no longer listed, such as a second close from the same entry, is ignored.
    if (entry == nullptr) {
        return;
    }
    RemoveEntry(entry);
    m_entries.remove(key);
    RefreshCount();
}

void AnnouncementWindow::on_pushButton_clearall_clicked()
{
    for (AnnouncementSubWindow* entry : qAsConst(m_entries)) {
        RemoveEntry(entry);
    }
    m_entries.clear();
    RefreshCount();
}

void AnnouncementWindow::RemoveEntry(AnnouncementSubWindow* entry)
{
    m_entryLayout->removeWidget(entry);
    entry->hide();
    // deleteLater, not delete, because this usually runs while the entry's own close signal is
    // still being emitted from its code.
    entry->deleteLater();
}

void AnnouncementWindow::RefreshCount()
{
    const int count = m_entries.size();
    m_ui->label_notice_count->setText(QStringLiteral("All Notices: %1").arg(count));
    m_ui->stackedWidget->setCurrentIndex(count > 0 ? 1 : 0);
    emit MsgNoticeCountChanged(count);
}
