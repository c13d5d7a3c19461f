/*
 * Shows one notice as an entry of the notification centre. The constructor reads the record's
 * fields, fills the labels and decides once whether the notice is current. An event filter on
 * three labels turns clicks into ignoring or unfolding, and hovering into a tooltip. Both closing
 * and ignoring end in MsgClose with the key, on which the centre removes the entry; ignoring first
 * records the key as disabled in the viewer settings. One process-wide flag decides whether
 * ignoring asks first.
 */
#include "notices/ui/AnnouncementSubWindow.h"

#include <QCheckBox>
#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>
#include <QUrl>

#include "core/ViewerConfig.h"
#include "widgets/DesktopOpener.h"
#include "widgets/PromptSeam.h"
#include "ui_announcement_sub_window.h"

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// Shared by every entry; it becomes false once the operator ticks "Don't ask me next time" and
// continues.
bool s_askBeforeIgnoring = true;

// The page address when it is one a browser may be handed: http or https with a host. Any other
// scheme (file, javascript, a custom handler) is never opened.
QUrl WebPage(const QString& url)
{
    // The scheme is compared in lower case, so an upper-case HTTPS passes. An empty QUrl is
    // invalid, which is how callers tell that the address was refused.
    const QUrl page(url, QUrl::TolerantMode);
    const QString scheme = page.scheme().toLower();
    if (!page.isValid() || page.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return {};
    }
    return page;
}

}  // namespace

AnnouncementSubWindow::AnnouncementSubWindow(const QString& key, const QJsonObject& record)
    : QWidget(nullptr),
      m_ui(std::make_unique<Ui::announcement_sub_window>()),
      m_key(key),
      m_record(record)
{
    ReadRecord();
    m_ui->setupUi(this);
    m_ui->label_detail->setCursor(Qt::PointingHandCursor);
    m_ui->label_ignore->setCursor(Qt::PointingHandCursor);

    // The title is rich text only for its link; the service's words are escaped, so markup in
    // them shows as written and cannot add links or images.
    m_ui->label_announcement_title->setTextFormat(Qt::RichText);
    // With external links off, a click only emits linkActivated, so the page is opened by
    // TitleLinkActivatedHandle after its own check.
    m_ui->label_announcement_title->setOpenExternalLinks(false);
    const QUrl page = WebPage(m_url);
    if (page.isValid()) {
        // Both the title and the encoded address are HTML-escaped, so a quote in either cannot end
        // the href attribute or add markup.
        m_ui->label_announcement_title->setText(
            QStringLiteral("<a style='color:black' href=\"%2\">%1</a>")
                .arg(m_title.toHtmlEscaped(),
                     QString::fromLatin1(page.toEncoded()).toHtmlEscaped()));
    } else {
        m_ui->label_announcement_title->setText(m_title.toHtmlEscaped());
    }
    connect(m_ui->label_announcement_title, &QLabel::linkActivated, this,
            &AnnouncementSubWindow::TitleLinkActivatedHandle);
    m_ui->label_announcement_time->setText(
        m_publishDate.isValid() ? m_publishDate.toString(kDateFormat) : QString());
    m_ui->label_message->setTextFormat(Qt::PlainText);
    m_ui->label_message->setText(m_message);
    m_ui->label_message->hide();
    m_ui->label_detail->setText(QStringLiteral("<u>Detail</u>"));
    // Detail is shown only when there is a message to unfold.
    m_ui->label_detail->setVisible(!m_message.isEmpty());
    m_ui->label_ignore->setText(QStringLiteral("<u>Ignore</u>"));

    // An invalid date counts as earlier than every valid one.
    const QDate today = QDate::currentDate();
    // Example: a notice published today is not current until tomorrow, and one without a valid
    // expiration date is never current, so the centre drops it.
    const bool published = !m_publishDate.isValid() || today > m_publishDate;
    const bool unexpired = m_expirationDate.isValid() && today < m_expirationDate;
    m_current = published && unexpired;

    m_ui->label_ignore->show();
    // No event is consumed here; the filter hands every event on to QWidget::eventFilter.
    m_ui->label_ignore->installEventFilter(this);
    m_ui->label_detail->installEventFilter(this);
    m_ui->label_announcement_time->installEventFilter(this);
}

AnnouncementSubWindow::~AnnouncementSubWindow()
{
    qDebug() << "delete window";
}

bool AnnouncementSubWindow::IsAskBeforeIgnoring()
{
    return s_askBeforeIgnoring;
}

void AnnouncementSubWindow::SetAskBeforeIgnoring(bool ask)
{
    s_askBeforeIgnoring = ask;
}

void AnnouncementSubWindow::ReadRecord()
{
    // A missing field or a value that is not a string reads as an empty string.
    const auto text = [this](const char* name) {
        return m_record.contains(QLatin1String(name))
                   ? m_record.value(QLatin1String(name)).toString()
                   : QString();
    };
    // Only yyyy-MM-dd text gives a valid date; any other text, or a missing field, gives an
    // invalid one.
    const auto date = [this](const char* name) {
        return m_record.contains(QLatin1String(name))
                   ? QDate::fromString(m_record.value(QLatin1String(name)).toString(), kDateFormat)
                   : QDate();
    };
    m_title = text("title");
    m_message = text("message");
    m_source = text("source");
    m_url = text("url");
    // A missing or non-numeric value reads as 0.
    m_ignoreLevel = m_record.contains(QLatin1String("ignore level"))
                        ? m_record.value(QLatin1String("ignore level")).toInt()
                        : 0;
    m_publishDate = date("publish time");
    m_expirationDate = date("expiration time");
}

bool AnnouncementSubWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool leftPress = event->type() == QEvent::MouseButtonPress &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (watched == m_ui->label_ignore && leftPress) {
        IgnoreNotice();
    } else if (watched == m_ui->label_detail && leftPress) {
        // Each left press flips the message between shown and hidden.
        m_messageShown = !m_messageShown;
        m_ui->label_message->setVisible(m_messageShown);
    } else if (watched == m_ui->label_announcement_time) {
        if (event->type() == QEvent::Enter) {
            // With an invalid expiration date, the tooltip ends with an empty date.
            QToolTip::showText(QCursor::pos(), QStringLiteral("Expiration time: ") +
                                                   m_expirationDate.toString(kDateFormat));
        } else if (event->type() == QEvent::Leave) {
            QToolTip::hideText();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AnnouncementSubWindow::on_pushButton_close_clicked()
{
    emit MsgClose(m_key);
}

void AnnouncementSubWindow::TitleLinkActivatedHandle(const QString&)
{
    // The stored address is checked again rather than trusting the label's link text.
    const QUrl page = WebPage(m_url);
    if (page.isValid()) {
        DesktopOpener::OpenUrl(page);
    }
}

void AnnouncementSubWindow::IgnoreNotice()
{
    if (s_askBeforeIgnoring) {
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("Attention"));
        box.setText(QStringLiteral(
            "This notice will not be displayed afterwards, do you want to continue?"));
        box.setIcon(QMessageBox::Question);
        box.setWindowIcon(QIcon(QStringLiteral(":/Kyt View Resource/QUEND_PC_logo@256px.png")));
        QPushButton* continueButton =
            box.addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
        QPushButton* cancelButton =
            box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        auto* dontAsk = new QCheckBox(QStringLiteral("Don't ask me next time"));
        // The message box takes ownership of the check box and deletes it with itself.
        box.setCheckBox(dontAsk);
        box.setStyleSheet(QStringLiteral("QMessageBox{font:12pt;font-family:Microsoft YaHei;}"));
        dontAsk->setStyleSheet(QStringLiteral("QCheckBox{font:9pt;font-family:Microsoft YaHei;}"));
        const QString buttonStyle =
            QStringLiteral("QPushButton{font:9pt;font-family:Microsoft YaHei;}");
        continueButton->setStyleSheet(buttonStyle);
        cancelButton->setStyleSheet(buttonStyle);
        PromptSeam::ExecDialog(&box);
        // Any way out of the dialog other than Continue, including Cancel or closing the box,
        // leaves the notice as it is.
        if (box.clickedButton() != continueButton) {
            return;
        }
        // The tick counts only together with Continue.
        if (dontAsk->isChecked()) {
            s_askBeforeIgnoring = false;
        }
    }
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        // The key is stored as disabled before the close is emitted; NoticeManager reads these
        // keys only when LoadDisabledNotices runs.
        config->AddDisabledNotice(m_key, 1);
    }
    emit MsgClose(m_key);
}
