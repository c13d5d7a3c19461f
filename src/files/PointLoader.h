#pragma once

#include <QObject>

class QThread;

// The CSV point loader, in the least form the rest of the program needs until point files are
// built: the loader singleton with its worker thread and the signal that a file finished
// loading. It loads nothing yet.
// GUI thread. The first loader built is the instance and owns the worker thread.
class PointLoader : public QObject {
    Q_OBJECT

public:
    PointLoader();
    // Stops the worker thread and waits for it.
    ~PointLoader() override;

    static PointLoader* GetInstance();

signals:
    // A file finished loading; the view takes the loaded cloud.
    void MsgUpdateVtkWidget();

private:
    QThread* m_workerThread = nullptr;
};
