#pragma once

#include <QDialog>
#include <QString>

// Stands for a dialog or tool window this build does not have yet: the main window creates,
// titles and shows it where the real one would go, and it says which one it stands for. Its
// object name is "placeholder_<class>". GUI thread.
class PlaceholderDialog : public QDialog {
    Q_OBJECT

public:
    // standsFor: the class name of the dialog it stands for.
    explicit PlaceholderDialog(const QString& standsFor, QWidget* parent = nullptr);

    QString StandsFor() const { return m_standsFor; }

private:
    QString m_standsFor;
};
