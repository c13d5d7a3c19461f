/*
 * Builds a plain widget whose only content is a centred, word-wrapped label naming the window it
 * stands for.
 */
#include "ui/mainwindow/PlaceholderWindow.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderWindow::PlaceholderWindow(const QString& standsFor, QWidget* parent)
    : QWidget(parent), m_standsFor(standsFor)
{
    setObjectName(QStringLiteral("placeholder_") + standsFor);
    auto* label = new QLabel(QStringLiteral("%1 is not built yet.").arg(standsFor), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}
