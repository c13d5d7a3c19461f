#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

class DeviceBase;
class DeviceManager;

// The state of an upgrade state machine, the argument of its status signal. Each state machine
// numbers its own states from 1; 0 is never used.
enum class UpdateStatusType : int32_t {};
Q_DECLARE_METATYPE(UpdateStatusType)

// The percent with which an upgrade ends.
namespace UpdateFinalCode {
constexpr int kSucceeded = 100;
constexpr int kSucceededNotReconnected = 101;
constexpr int kFailedReconnected = 102;
constexpr int kHubFailedReconnected = -1;  // also a sensor the hub reported as failed
constexpr int kFailedNotReconnected = -2;
}  // namespace UpdateFinalCode

// What an upgrade handler sees of the state machines in its thread: their inputs, the start
// slot, and the percent and busy flag it polls. The state machines derive from it; tests hand
// in scripted ones.
//
// Lives in its handler's worker thread: MsgStartUpdateHandle is reached by a queued signal. The
// GUI thread reads the percent and the busy flag (atomics written by the worker) and calls
// SetFirmware, SetChildList, GetProgress and Abort directly; the inputs these change are
// guarded by m_inputMutex and change only while the machine is idle.
class UpdateTasker : public QObject {
    Q_OBJECT

public:
    ~UpdateTasker() override;

    // Image paths by device type; ignored while busy.
    virtual void SetFirmware(const QMap<int, QString>& paths) = 0;
    // Only the state machine of the sensors behind a hub keeps a child list and per-child
    // percents; the others ignore the list and report nothing.
    virtual void SetChildList(const QStringList& codes);
    virtual void GetProgress(QMap<QString, int>& progress);

    int GetPercent() const { return m_percent.load(); }
    bool IsBusy() const { return m_busy.load(); }
    // GUI thread, before a start is queued: an idle machine reports 0 from now on, so that the
    // final percent of its last run is not taken for the outcome of the new one before the
    // worker thread took the start.
    void ClearLastOutcome();
    // Any thread. Every wait of the state machine, running or later, then ends at once and
    // reports the abort; the owner calls it before it stops the thread.
    void Abort();
    bool IsAborted() const { return m_aborted.load(); }

public slots:
    // Ignored while busy.
    virtual void MsgStartUpdateHandle() = 0;

signals:
    void MsgUpdateStatusChanged(UpdateStatusType status);

protected:
    explicit UpdateTasker(const QString& code);

    // The connected device of code in devices, or in the application core's device manager when
    // devices is null; null when there is none.
    static DeviceBase* FindDevice(const QString& code, DeviceManager* devices);

    // Blocks the worker thread for ms; false, at once or as soon as it comes, on an abort.
    bool Sleep(int ms);

    const QString m_code;
    std::atomic<int> m_percent{0};
    std::atomic<bool> m_busy{false};
    // Guards the inputs the GUI thread sets (paths, child list) and the busy test against them.
    std::mutex m_inputMutex;

private:
    std::atomic<bool> m_aborted{false};
    std::mutex m_sleepMutex;  // guards nothing but the wake-up of m_wake
    std::condition_variable m_wake;
};
