#pragma once

#include <QObject>

class QThread;

// The recorded-file converter, in the least form the rest of the program needs until recorded
// files are built: the object the core keeps as the tool "Vrk to las tool", with its worker
// thread. It converts nothing yet.
// GUI thread; owns the worker thread.
class FileConverterManager : public QObject {
    Q_OBJECT

public:
    FileConverterManager();
    // Stops the worker thread and waits for it.
    ~FileConverterManager() override;

private:
    QThread* m_workerThread = nullptr;
};
