/*
 * Follows the player's file-initialisation percent. Values from 0 to 100 move the bar and show the
 * path being read. A negative value shows the failure and allows closing, and anything above 100
 * hides the dialog. m_closingBlocked starts true, so closeEvent refuses the close button until a
 * failure arrives.
 */
#include "files/ui/InitVrkFileDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "files/TuvPlayer.h"
#include "ui_InitVrkFileDialog.h"

InitVrkFileDialog::InitVrkFileDialog()
    : QDialog(nullptr), m_ui(std::make_unique<Ui::InitVrkFileDialog>())
{
    m_ui->setupUi(this);
    m_ui->progressBar->setRange(0, 100);
    m_ui->progressBar->setValue(0);
    setWindowFlags(Qt::WindowCloseButtonHint);
    m_player = TuvPlayer::GetInstance();
    if (m_player != nullptr) {
        connect(m_player, &TuvPlayer::MsgInitFilePercent, this,
                &InitVrkFileDialog::MsgInitVrkFilePercentHandle);
    }
}

InitVrkFileDialog::~InitVrkFileDialog() = default;

void InitVrkFileDialog::MsgInitVrkFilePercentHandle(int percent)
{
    if (percent < 0) {
        m_ui->label->setText(
            QStringLiteral("Reading vrk file failed! This file may have been corrupted."));
        m_ui->progressBar->setValue(0);
        m_closingBlocked = false;
        return;
    }
    if (percent <= 100) {
        const QString path = m_player != nullptr ? m_player->GetFileName() : QString();
        m_ui->label->setText(QStringLiteral("Reading %1...").arg(path));
        m_ui->progressBar->setValue(percent);
        return;
    }
    // hide does not pass through closeEvent, so the block does not stop it.
    hide();
}

void InitVrkFileDialog::closeEvent(QCloseEvent* event)
{
    if (m_closingBlocked) {
        event->ignore();
        return;
    }
    event->accept();
    QDialog::closeEvent(event);
}

void InitVrkFileDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog's default handling of Escape would reject and hide the dialog without a close event,
    // getting round the block, so the key is consumed here.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
