#pragma once

#include <QString>
#include <QWidget>

// Stands in a dock or the floating sensor-model view for a window this build does not have yet,
// and says which one. Its object name is "placeholder_<class>". GUI thread.
class PlaceholderWindow : public QWidget {
    Q_OBJECT

public:
    // standsFor: the class name of the window it stands for.
    explicit PlaceholderWindow(const QString& standsFor, QWidget* parent = nullptr);

    QString StandsFor() const { return m_standsFor; }

private:
    QString m_standsFor;
};
