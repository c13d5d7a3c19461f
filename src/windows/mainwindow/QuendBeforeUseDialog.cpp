/*
 * Builds the modal start-up advice. The constructor fills a white information panel with the
 * style's information icon and the fixed welcome and firmware text. One button slot stores the
 * show-again choice in the viewer configuration and closes the dialog. The other looks up a
 * firewall settings program on the executable path and starts it, and the dialog stays open.
 */
#include "windows/mainwindow/QuendBeforeUseDialog.h"

#include <QIcon>
#include <QStandardPaths>
#include <QStyle>

#include "core/ViewerConfig.h"
#include "widgets/DesktopOpener.h"
#include "ui_QuendBeforeUseDialog.h"

namespace {

// The viewer never asks the operator to turn the firewall off: it names what to allow instead.
const char kWelcome[] =
    "Welcome to Quend Viewer!\r\n"
    "The viewer talks to the sensors over UDP: it hears their broadcasts on ports 55000 and "
    "50000, exchanges commands and points on port 50001 and up, and searches for devices on port "
    "54000 with the multicast groups 224.0.2.x. If this PC runs a firewall, allow these on the "
    "network adapter that faces the sensors only; there is no need to turn the firewall off.\r\n"
    "\r\n";
const char kFirmwares[] = "In this Viewer, the recommended firmwares are:";

}  // namespace

QuendBeforeUseDialog::QuendBeforeUseDialog()
    : QDialog(nullptr), m_ui(new Ui::Quend_before_use_dialog)
{
    m_ui->setupUi(this);
    // This replaces every flag the form set, so the frame shows a title and a close button only,
    // with no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The object-name selector whitens this one panel; a bare QWidget rule would also reach every
    // widget inside it.
    m_ui->widget_informations->setStyleSheet(
        QStringLiteral("QWidget#widget_informations{background-color:rgba(255,255,255,255)}"));
    m_ui->label_icon->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this);
    // A style without an information icon leaves the label empty, as it was cleared above.
    if (!icon.isNull()) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        m_ui->label_icon->setPixmap(icon.pixmap(size, size));
    }
    m_ui->label_information->setText(QLatin1String(kWelcome) + QLatin1String(kFirmwares));
    setWindowIcon(QIcon(QStringLiteral(":/Kyt View Resource/QUEND_PC_logo@256px.png")));
    setWindowTitle(QStringLiteral("Attention"));
}

QuendBeforeUseDialog::~QuendBeforeUseDialog() = default;

QString QuendBeforeUseDialog::FindFirewallSettingsProgram()
{
    // The names are tried in this order, and the first one found on the executable path wins.
    for (const char* name : {"firewall-config", "gufw"}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(name));
        if (!path.isEmpty()) {
            return path;
        }
    }
    return QString();
}

void QuendBeforeUseDialog::on_pushButton_ok_clicked()
{
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        // A ticked box means do not show again, so it is stored as false. A missing config only
        // skips the storing, and the dialog still closes.
        config->SetProperty(QStringLiteral("before_use_notice_enable"),
                            !m_ui->checkBox->isChecked());
    }
    accept();
}

void QuendBeforeUseDialog::on_pushButton_goto_set_clicked()
{
    // Settings programs ask for privileges themselves when the operator changes a rule; this
    // dialog only opens one.
    const QString program = FindFirewallSettingsProgram();
    // With no program found, the click does nothing and shows no message.
    if (!program.isEmpty()) {
        DesktopOpener::StartProgram(program);
    }
}
