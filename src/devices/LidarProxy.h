#pragma once

#include <cstdint>

#include <QObject>
#include <QString>

#include "core/ExtrinsicPose.h"

// The uniform handle of one sensor, connected directly or behind a hub. GUI thread, except
// MsgUpdateRawDataHandle, which runs in the point worker's thread through the worker's direct
// connection and touches only the registered slot and the stack's buffer it reads from.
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
    // The pose as last refreshed; written and read in the GUI thread.
    const ExtrinsicPose& GetExtrinsicPose() const { return m_pose; }

    // A point worker registers where each pull lands: buffer of capacity bytes, and where the
    // byte count (or -1) goes. The worker owns both and keeps them while it can pull.
    void RegisterRawDataBuffer(uint8_t* buffer, int32_t capacity, int32_t* countTarget);

    // Whether the operator shows the sensor's points; true at construction. Set by the live
    // point module in the GUI thread, read by others without a lock.
    bool IsDisplayEnabled() const { return m_display; }
    void SetDisplayEnabled(bool on) { m_display = on; }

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

    uint8_t* RawDataBuffer() const { return m_rawData; }
    int32_t RawDataCapacity() const { return m_rawCapacity; }
    // Stores count into the count target when one is registered; returns count.
    int32_t StoreRawDataCount(int32_t count);

private:
    QString m_code;
    int32_t m_type = 0;
    int32_t m_behindHub = 0;
    ExtrinsicPose m_pose;
    uint8_t* m_rawData = nullptr;   // not owned
    int32_t* m_rawCount = nullptr;  // not owned
    int32_t m_rawCapacity = 0;
    bool m_display = true;
};
