/*
 * Builds the before-use dialog from a check box and an OK button that accepts it. The caller reads
 * the check box after the modal run.
 */
#include "ui/mainwindow/QuendBeforeUseDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QuendBeforeUseDialog::QuendBeforeUseDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Quend_before_use_dialog"));
    setWindowTitle(QStringLiteral("Attention"));
    setWindowIcon(QIcon(QStringLiteral(":/Kyt View Resource/QUEND_PC_logo@256px.png")));
    // Only the title and close button hints are set. Closing through the title bar rejects the
    // dialog, so the caller can tell that apart from OK.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    m_checkBox = new QCheckBox(QStringLiteral("Don't remind me again."), this);
    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("pushButton_ok"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_checkBox);
    layout->addLayout(buttons);
}

bool QuendBeforeUseDialog::IsDontRemindChecked() const
{
    // Reports the tick even after a rejected run; the caller decides whether to use it.
    return m_checkBox->isChecked();
}
