#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class DeviceManager;
class LidarProxy;

// Keeps one proxy per sensor, keyed by broadcast code: rebuilds the set whenever the device
// manager reports that the sensors changed and refreshes the poses whenever it reports that a
// pose changed. A proxy keeps its identity, its registered raw-data slot and its flags across
// rebuilds for as long as its sensor stays.
// GUI thread. The first manager built is the instance; it lives for the whole run.
class LidarProxyManager : public QObject {
    Q_OBJECT

public:
    explicit LidarProxyManager(DeviceManager* deviceManager);
    ~LidarProxyManager() override;

    static LidarProxyManager* GetInstance();

    // None for a code without a proxy.
    LidarProxy* GetProxy(const QString& code) const;
    // In map order.
    QStringList GetCodes() const;
    // Brings the proxies in line with the connected sensors and emits MsgLidarProxyChanged.
    // A proxy whose sensor has gone is cut off from it at once and deleted after the emission,
    // by which time the point workers that pulled through it have been dropped.
    void Rebuild();

signals:
    void MsgLidarProxyChanged();
    void MsgLidarProxyExtrinsicChanged();

private slots:
    void MsgLidarExtrinisChangedHandle();
    void MsgLidarChangedHandle();

private:
    QMap<QString, LidarProxy*> m_proxies;
    DeviceManager* m_deviceManager = nullptr;  // not owned
};
