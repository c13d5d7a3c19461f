#pragma once

#include <functional>

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/ExtrinsicPose.h"
#include "protocols/sdk/sdk_link_records.h"

class DeviceBase;
class DeviceHub;
class DeviceLidar;
class DeviceProber;
struct DiscoveredDevice;

// Keeps the set of connected devices, keyed by broadcast code, and the discovery that finds
// them: decides whether a discovered device may be connected, creates and connects its device
// object, keeps proxies, upgrade handlers and play mode in step, starts and stops sampling on
// every device at once, and reads and writes the sensors' poses.
// GUI thread; the application core makes the one instance. Several device operations wait in
// local event loops, so other events (a removal among them) may run inside them; the manager
// walks its map by code and never deletes a device an operation still waits in.
class DeviceManager : public QObject {
    Q_OBJECT

public:
    // probePublishIntervalMs is discovery's publication period, shortened by tests only.
    explicit DeviceManager(int probePublishIntervalMs = 1500);
    // Deletes the discovery; devices still connected are left as they are.
    ~DeviceManager() override;

    // The SDK link timing of the devices connected from now on; tests lengthen the deadlines
    // that a loaded machine cannot keep.
    void SetLinkTiming(const SdkLinkTiming& timing) { m_linkTiming = timing; }

    // error receives a DeviceManagerError code.
    int AddDevice(const QString& code, int& error);
    // 1 when the device is gone or was never there; -1, -2 (upgrading) or -3 (disconnect
    // failed) otherwise.
    int RemoveDevice(const QString& code, int& error);
    // On failure failedCodes names the devices that refused to start, and every device has
    // been stopped again.
    int SetSampling(bool on, QStringList& failedCodes);
    bool IsSampling() const { return m_sampling; }
    int GetDeviceCount() const { return m_devices.size(); }
    void GetDeviceCodes(QStringList& codes) const;
    DeviceBase* GetDevice(const QString& code) const;
    // None also when the code belongs to a hub.
    DeviceLidar* GetLidar(const QString& code) const;
    // None also when the code belongs to a sensor.
    DeviceHub* GetHub(const QString& code) const;
    // The other discovered codes with code's address and command port (discovery order),
    // then the other connected ones (map order).
    void GetConflictingDevices(const QString& code, QStringList& codes) const;
    int ReadExtrinsics(QMap<QString, ExtrinsicPose>& poses);
    int WriteExtrinsics(const QMap<QString, ExtrinsicPose>& poses);
    void NotifyLidarChanged();
    DeviceProber* GetDeviceProber() const { return m_prober; }

    // How a removal learns whether the extrinsic calibration runs; the live point module,
    // which knows, sits above this library. Without it the calibration counts as off.
    void SetCalibrationQuery(std::function<bool()> isCalibrating);

signals:
    void MsgNeedStopSampling();
    void MsgLidarChanged();
    void MsgLidarExtrinsicChanged();
    void MsgDeviceChanged();
    // Every holder of device pointers (the proxy manager) must let go of the ones that went
    // before this returns, so it is connected directly: the device is deleted right after.
    void MsgRebuildProxies();
    // The firmware upgrade module (above this library) brings its handlers in line with the
    // connected devices on it; emitted right after every rebuild of the proxies.
    void MsgRefreshUpgradeHandlers();

protected:
    // The device object for a discovered record, unconnected; none for a kind this system
    // does not know.
    virtual DeviceBase* CreateDevice(const QString& code, const DiscoveredDevice& record);

private:
    void RebuildDependents();

    bool m_sampling = false;
    int m_hubCount = 0;
    int m_lidarCount = 0;
    QMap<QString, DeviceBase*> m_devices;
    DeviceProber* m_prober = nullptr;
    std::function<bool()> m_isCalibrating;

protected:
    SdkLinkTiming m_linkTiming;
};
