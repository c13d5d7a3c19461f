#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QThread;
class UpdateTasker;
class UpdateTaskerFactory;

// One connected, upgradable device in the upgrade module: owns a worker thread with the
// device's state machine(s), forwards the module's requests to them and reports their progress.
// GUI thread; the state machines live in the worker thread and are deleted, with the thread,
// when it finishes.
class FirmwareUpdateHandler : public QObject {
    Q_OBJECT

public:
    // How long destruction waits for the worker thread to end after the abort; a blocking link
    // call in progress ends by its own deadline well within it.
    static constexpr int kStopWaitMs = 5000;

    // Aborts every wait of the state machines, quits the thread and waits at most kStopWaitMs;
    // a thread still busy then ends on its own and deletes itself and its state machines.
    ~FirmwareUpdateHandler() override;

    const QString& GetCode() const { return m_code; }

public slots:
    // Starts what the listed codes ask of this device; a start that does not apply is dropped.
    virtual void Start(const QStringList& codes) = 0;
    // Image paths by DeviceType; the state machines take them only while idle.
    virtual void SetFirmware(const QMap<int, QString>& paths) = 0;
    // Emptied first, then code -> percent per device this handler reports on.
    virtual void GetProgress(QMap<QString, int>& progress) = 0;

protected:
    explicit FirmwareUpdateHandler(const QString& code);

    // Moves the state machines into the worker thread, has the thread delete them and itself
    // when it finishes, and starts it.
    void StartThread(const QList<UpdateTasker*>& taskers);

    const QString m_code;
    QThread* m_thread = nullptr;

private:
    QList<UpdateTasker*> m_taskers;  // live until m_thread finishes
};

// A sensor upgraded by one state machine: a start that names the sensor reaches the machine
// while it is idle, and the progress is the machine's percent under the sensor's code.
class FirmwareUpdateHandlerSensor : public FirmwareUpdateHandler {
    Q_OBJECT

public:
    ~FirmwareUpdateHandlerSensor() override;

    void Start(const QStringList& codes) override;
    void SetFirmware(const QMap<int, QString>& paths) override;
    void GetProgress(QMap<QString, int>& progress) override;

signals:
    void MsgStartUpdate();

protected:
    // Wires tasker's start and runs it in the worker thread.
    FirmwareUpdateHandlerSensor(const QString& code, UpdateTasker* tasker);

private:
    UpdateTasker* m_tasker = nullptr;
};
