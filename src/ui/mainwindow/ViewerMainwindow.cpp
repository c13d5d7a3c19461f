#include "ui/mainwindow/ViewerMainwindow.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

#include "core/StatusBarPrinter.h"
#include "core/ViewerConfig.h"
#include "core/ViewerCore.h"
#include "files/TuvPlayer.h"
#include "ui/PromptSeam.h"
#include "ui/mainwindow/QuendBeforeUseDialog.h"

namespace {

const QString kKeyBeforeUseNotice = QStringLiteral("before_use_notice_enable");
const QString kKeyOpenVrkFilePath = QStringLiteral("open_vrk_file_path");

void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    PromptSeam::Message(nullptr, {icon, title, text, QMessageBox::Yes, QMessageBox::NoButton});
}

}  // namespace

ViewerMainwindow::ViewerMainwindow() : QMainWindow(nullptr)
{
    m_labelStatus1 = new QLabel(this);
    m_labelStatus1->setObjectName(QStringLiteral("label_status_1"));
    m_labelStatus1->setMinimumWidth(200);
    m_labelStatus2 = new QLabel(this);
    m_labelStatus2->setObjectName(QStringLiteral("label_status_2"));
    m_labelStatus2->setMinimumWidth(200);
    statusBar()->setMinimumHeight(25);
    statusBar()->addWidget(m_labelStatus1);
    statusBar()->addWidget(m_labelStatus2);
    m_labelStatus1->setText(QStringLiteral("Ready..."));

    // The options dialog, when it is built, puts all nine sensor-id colours into the settings:
    // the stored ones, and the defaults for the priorities the settings lack.
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        config->SetLidarIdColors(CompleteLidarIdColors(config->GetLidarIdColors()));
    }

    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetStatusBarPrinter() != nullptr) {
        core->GetStatusBarPrinter()->AttachMainWindow(this);
    }
}

ViewerMainwindow::~ViewerMainwindow() = default;

void ViewerMainwindow::ShowBeforeUseNotice()
{
    ViewerConfig* config = ViewerConfig::GetInstance();
    QVariant enabled;
    if (config != nullptr && config->GetProperty(kKeyBeforeUseNotice, enabled) == 1 &&
        !enabled.toBool()) {
        return;
    }
    QuendBeforeUseDialog dialog;
    if (PromptSeam::ExecDialog(&dialog) == QDialog::Accepted && config != nullptr) {
        config->SetProperty(kKeyBeforeUseNotice, !dialog.IsDontRemindChecked());
    }
}

void ViewerMainwindow::OpenFileByPath(const QString& path)
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core == nullptr) {
        return;
    }
    if (core->GetPlayMode() == PclPlayMode::kLive) {
        ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                QStringLiteral("Please disconnet all devices first!"));
        return;
    }
    TuvPlayer* player = core->GetTuvPlayer();
    if (player == nullptr) {
        return;
    }
    player->ClearFrames();
    if (!path.contains(QLatin1String(".vrk"))) {
        return;
    }
    const int version = player->CheckFileVersion(path);
    if (version == -2) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                QStringLiteral("Open file failed!"));
        return;
    }
    if (version == -1) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                QStringLiteral("Invalid File Type!"));
        return;
    }
    if (!player->OpenFile(path)) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                QStringLiteral("Open file failed!"));
        return;
    }
    core->SetPlayMode(PclPlayMode::kRecordedFile);
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        config->SetPath(kKeyOpenVrkFilePath, QFileInfo(path).absolutePath());
    }
}

void ViewerMainwindow::MsgStatusBarDisplayHandle(int index, QString str)
{
    if (index == 1) {
        m_labelStatus1->setText(str);
    } else if (index == 2) {
        m_labelStatus2->setText(str);
    }
}

void ViewerMainwindow::closeEvent(QCloseEvent* event)
{
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        if (config->Save() != 1) {
            qWarning("ViewerMainwindow: the settings file %s could not be written",
                     qUtf8Printable(config->GetFilePath()));
        }
    }
    QMainWindow::closeEvent(event);
}
