#pragma once

#include <memory>

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class DeviceManager;
class LidarProxy;

// Keeps one proxy per sensor, keyed by the sensor's code in ascending order, and owns them:
// rebuilds the set whenever the device manager reports that the sensors changed and
// refreshes the poses whenever it reports that a pose changed. A proxy keeps its identity, its
// registered raw-data slot and its flags across rebuilds for as long as its sensor stays. The
// windows and the live point module look a proxy up for every operation and keep no pointer.
// GUI thread. The first manager built is the instance; only it follows the device manager.
class LidarProxyManager : public QObject {
    Q_OBJECT

public:
    explicit LidarProxyManager(DeviceManager* deviceManager = nullptr);
    // Deletes every proxy.
    ~LidarProxyManager() override;

    static LidarProxyManager* GetInstance();

    // The proxy registered under code, or null.
    LidarProxy* GetProxy(const QString& code) const;
    // Every code, in ascending order; empty when there is no proxy.
    QStringList GetCodes() const;

    // Brings the proxies in line with the connected sensors, then emits MsgLidarProxyChanged.
    // A proxy whose sensor has gone leaves the map and is cut off from its sensor at once; it
    // is deleted once its point worker, dropped on the emission, has let go of it.
    void Rebuild();

    // The map operations a rebuild is made of, also for tests that stand in for devices.
    // InsertProxy takes proxy over under its code (a proxy already there is deleted);
    // RemoveProxy deletes the proxy under code, if any, as a rebuild does. Neither signals.
    void InsertProxy(std::unique_ptr<LidarProxy> proxy);
    void RemoveProxy(const QString& code);

signals:
    // After the proxies were rebuilt, and after a sensor's points were shown or hidden.
    void MsgLidarProxyChanged();
    // After every proxy copied its device's current pose.
    void MsgLidarProxyExtrinsicChanged();

private slots:
    void MsgLidarExtrinisChangedHandle();
    void MsgLidarChangedHandle();

private:
    QMap<QString, LidarProxy*> m_proxies;      // owned
    DeviceManager* m_deviceManager = nullptr;  // not owned
};
