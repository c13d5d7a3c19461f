/*
 * Turns the loader's error codes into text and follows its load percent. Below 0, the dialog shows
 * the loader's reason and allows closing. From 0 to 99 it moves the bar and shows the file path,
 * and at 100 or more it fills the bar and rejects the dialog. closeEvent refuses to close while
 * m_closingBlocked is set, and Escape is consumed.
 */
#include "files/ui/LoadPointFileDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "files/PointLoader.h"
#include "ui_LoadPointFileDialog.h"

// Codes 1 to 4 have their own text. Any other code, including the 255 used when no loader exists,
// reads as the undefined error.
QString LoadPointErrorText(int errorCode)
{
    switch (errorCode) {
        case 1:
            return QStringLiteral("Invalid file format, loading file failed!");
        case 2:
            return QStringLiteral("File is too big to load!");
        case 3:
            return QStringLiteral("Cannot open file, loading file failed!");
        case 4:
            return QStringLiteral("File is already loading now!");
        default:
            return QStringLiteral("Undefined error, loading file failed!");
    }
}

LoadPointFileDialog::LoadPointFileDialog()
    : QDialog(nullptr), m_ui(std::make_unique<Ui::LoadPointFileDialog>())
{
    m_ui->setupUi(this);
    m_ui->progressBar->setRange(0, 100);
    m_ui->progressBar->setValue(0);
    setWindowFlags(Qt::WindowCloseButtonHint);
    if (PointLoader* loader = PointLoader::GetInstance()) {
        connect(loader, &PointLoader::MsgLoadPercent, this,
                &LoadPointFileDialog::MsgLoadPointPercentHandle);
    }
}

LoadPointFileDialog::~LoadPointFileDialog() = default;

void LoadPointFileDialog::MsgLoadPointPercentHandle(int percent)
{
    // The loader is looked up again on every report rather than kept in a member.
    PointLoader* loader = PointLoader::GetInstance();
    if (percent < 0) {
        m_ui->label->setText(LoadPointErrorText(loader != nullptr ? loader->GetErrorCode() : 255));
        m_ui->progressBar->setValue(0);
        m_closingBlocked = false;
        return;
    }
    if (percent < 100) {
        m_ui->label->setText(QStringLiteral("Loading %1...")
                                 .arg(loader != nullptr ? loader->GetFilePath() : QString()));
        m_ui->progressBar->setValue(percent);
        return;
    }
    m_ui->progressBar->setValue(100);
    // reject hides the dialog without a close event, so the block does not apply; a modal exec
    // therefore returns Rejected after a completed load as well.
    reject();
}

void LoadPointFileDialog::closeEvent(QCloseEvent* event)
{
    if (m_closingBlocked) {
        event->ignore();
        return;
    }
    event->accept();
    QDialog::closeEvent(event);
}

void LoadPointFileDialog::keyPressEvent(QKeyEvent* event)
{
    // Consumed because QDialog would otherwise reject on Escape, getting round the close block.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
