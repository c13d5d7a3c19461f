#pragma once

#include <atomic>
#include <cstdint>

#include <QMutex>
#include <QObject>
#include <QString>

#include "core/ExtrinsicPose.h"
#include "devices/IdleDisposal.h"
#include "devices/device_records.h"

// The uniform handle of one sensor, connected directly or behind a hub. GUI thread, except
// MsgUpdateRawDataHandle, which runs in the point worker's thread through the worker's direct
// connection and touches only the registered slot and the stack's buffer it reads from.
// Created and deleted by LidarProxyManager.
class LidarProxy : public QObject {
    Q_OBJECT
public:
    explicit LidarProxy(const QString& code, QObject* parent = nullptr);
    ~LidarProxy() override;

    const QString& GetCode() const { return m_code; }
    // The DeviceType code of the sensor; 0 until the proxy learns it.
    int32_t GetDeviceType() const { return m_type; }
    bool IsBehindHub() const { return m_behindHub != 0; }
    // The code of the hub the sensor sits behind; empty for a sensor connected directly.
    virtual QString GetHubCode() const { return QString(); }
    // The pose as last refreshed; written in the GUI thread, read by the point workers when
    // they are told it changed.
    const ExtrinsicPose& GetExtrinsicPose() const { return m_pose; }
    // False until the first pose refresh; the sensor-model view waits for it.
    bool IsExtrinsicKnown() const { return m_extrinsicKnown; }

    // A point worker registers where each pull lands: buffer of capacity bytes, and where the
    // byte count (or -1) goes. The worker owns both and keeps them while it can pull.
    void RegisterRawDataBuffer(uint8_t* buffer, int32_t capacity, int32_t* countTarget);

    // Whether the operator shows the sensor's points; true at construction. Set by the live
    // point module in the GUI thread, read by others without a lock.
    bool IsDisplayEnabled() const { return m_display; }
    void SetDisplayEnabled(bool on) { m_display = on; }

    // The sensor's own operations; a proxy that reaches no sensor (the base itself) fails each
    // with -1 and reports an empty LidarInfo.
    virtual void RefreshExtrinsic() { SetExtrinsicKnown(); }
    virtual int SetIpConfig(const IpConfig& config);
    virtual int Reboot();
    virtual int SetCoordinateSystem(int system);
    // 1 when the sensor answered, with its own result in result; -1 otherwise.
    virtual int SetWorkMode(int mode, int& result);
    virtual int SetReturnMode(int mode);
    virtual int SetFan(bool on);
    virtual int SetRainFogSuppression(bool on);
    virtual int SetImuRate(int rate);
    virtual int SetHighSensitivity(int value);
    virtual int SetScanPattern(int value);
    virtual LidarInfo GetInfo() { return LidarInfo(); }

    // Cuts the proxy off from its sensor before the sensor's link may go: waits for a pull
    // that is running, and every later pull gives -1 without touching the link.
    void Detach();
    // Deletes the proxy now, or once no operation waits for its sensor any more and no point
    // worker holds its raw-data slot (a worker gives it back with a null buffer after its
    // thread has ended), so that no pull can run in a deleted proxy.
    void DisposeWhenIdle() { m_disposal.Dispose(); }

public slots:
    // Copies every byte the sensor's stream has buffered since the previous pull, in arrival
    // order, into the registered buffer, and stores the number of bytes into the count target
    // before it returns; -1 with nothing copied when the bytes exceed the capacity, the read
    // fails or nothing is registered. Returns what it stored.
    virtual int MsgUpdateRawDataHandle() = 0;

protected:
    void SetDeviceType(int32_t type) { m_type = type; }
    void SetBehindHub(bool behindHub) { m_behindHub = behindHub ? 1 : 0; }
    void SetExtrinsicPose(const ExtrinsicPose& pose) { m_pose = pose; }
    void SetExtrinsicKnown() { m_extrinsicKnown = true; }

    uint8_t* RawDataBuffer() const { return m_rawData; }
    int32_t RawDataCapacity() const { return m_rawCapacity; }
    // Stores count into the count target when one is registered; returns count.
    int32_t StoreRawDataCount(int32_t count);

    // One pull under the pull lock: read(buffer, capacity) copies into the registered buffer
    // and returns the byte count or -1; stored and returned as MsgUpdateRawDataHandle says.
    template <typename Read>
    int32_t PullRawData(Read read)
    {
        QMutexLocker lock(&m_pullMutex);
        if (m_detached || m_rawData == nullptr) {
            return StoreRawDataCount(-1);
        }
        return StoreRawDataCount(read(m_rawData, m_rawCapacity));
    }

    // Held by every operation that may wait for the sensor in a local event loop.
    IdleDisposal m_disposal{this};

private:
    QString m_code;
    int32_t m_type = 0;
    int32_t m_behindHub = 0;
    ExtrinsicPose m_pose;
    // Guards the registered slot and m_detached against a pull in the worker's thread.
    QMutex m_pullMutex;
    uint8_t* m_rawData = nullptr;   // not owned
    int32_t* m_rawCount = nullptr;  // not owned
    int32_t m_rawCapacity = 0;
    bool m_detached = false;
    std::atomic<bool> m_display{true};
    std::atomic<bool> m_extrinsicKnown{false};
};
