/*
 * Fills the about box from build settings and opens the web site link through the desktop when it
 * is clicked. OK only hides the dialog.
 */
#include "windows/mainwindow/AboutDialog.h"

#include <QUrl>

#include "widgets/DesktopOpener.h"
#include "ui_AboutDialog.h"

AboutDialog::AboutDialog() : QDialog(nullptr), m_ui(new Ui::about_dialog)
{
    m_ui->setupUi(this);
    const QUrl website(QStringLiteral(QUEND_WEBSITE_URL));
    m_ui->label_2->setText(QStringLiteral(QUEND_COMPANY_NAME));
    // The href carries the fully encoded URL and the visible text shows only its host. Both are
    // HTML-escaped because the label renders rich text.
    m_ui->label_website_url->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                         .arg(website.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                              website.host().toHtmlEscaped()));
    m_ui->label_support_url->setText(QStringLiteral(QUEND_SUPPORT_ADDRESS));
    connect(m_ui->label_website_url, &QLabel::linkActivated, this,
            &AboutDialog::WebsiteLinkActivatedHandle);
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::WebsiteLinkActivatedHandle(const QString& link)
{
    if (!DesktopOpener::OpenUrl(QUrl(link))) {
        qDebug("open failed");
    }
}

void AboutDialog::on_pushButton_ok_clicked()
{
    hide();
}
