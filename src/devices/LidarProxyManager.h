#pragma once

#include <map>
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

class LidarProxy;

// Keeps one proxy per sensor, keyed by the sensor's code in ascending order, and owns them.
// The windows and the live point module look a proxy up for every operation and keep no
// pointer, since the set changes whenever devices come or go. The first manager made is the
// instance. GUI thread.
class LidarProxyManager : public QObject {
    Q_OBJECT
public:
    explicit LidarProxyManager(QObject* parent = nullptr);
    // Deletes every proxy.
    ~LidarProxyManager() override;

    static LidarProxyManager* GetInstance();

    // The proxy registered under code, or null.
    LidarProxy* GetProxy(QString code) const;
    // Every code, in ascending order; empty when there is no proxy.
    QStringList GetCodes() const;

    // The map operations of a rebuild. InsertProxy takes proxy over under its code (a proxy
    // already there is deleted); RemoveProxy deletes the proxy under code, if any. Neither
    // signals: the rebuild emits MsgLidarProxyChanged once it is done.
    void InsertProxy(std::unique_ptr<LidarProxy> proxy);
    void RemoveProxy(const QString& code);

signals:
    // After the proxies were rebuilt, and after a sensor's points were shown or hidden.
    void MsgLidarProxyChanged();
    // After every proxy copied its device's current pose.
    void MsgLidarProxyExtrinsicChanged();

private:
    std::map<QString, std::unique_ptr<LidarProxy>> m_proxies;
};
