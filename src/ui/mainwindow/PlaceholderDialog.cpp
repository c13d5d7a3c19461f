/*
 * Builds a small dialog that names the class it stands for in a centred label. Its Close button
 * rejects it, and its object name adds a prefix to that class name.
 */
#include "ui/mainwindow/PlaceholderDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

PlaceholderDialog::PlaceholderDialog(const QString& standsFor, QWidget* parent)
    : QDialog(parent), m_standsFor(standsFor)
{
    setObjectName(QStringLiteral("placeholder_") + standsFor);
    auto* label = new QLabel(QStringLiteral("%1 is not built yet.").arg(standsFor), this);
    label->setAlignment(Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(buttons);
    resize(360, 120);
}
