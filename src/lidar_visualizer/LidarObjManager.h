#pragma once

#include <QObject>

// The sensor-model manager, in the least form start-up needs until the sensor-model view is
// built: the manager singleton, listening to the sensor proxies, and keeping no sensor models
// yet.
// GUI thread. The first manager built is the instance; only the instance listens.
class LidarObjManager : public QObject {
    Q_OBJECT

public:
    // Subscribes to the proxy manager of the run, which the core builds before this manager.
    LidarObjManager();
    ~LidarObjManager() override;

    static LidarObjManager* GetInstance();

public slots:
    // The set of sensor proxies changed; there are no models to bring in line with it yet.
    void MsgLidarProxyChangedHandle();
    // A sensor's pose changed; there are no models to move yet.
    void MsgLidarProxyExtrinsicChangedHandle();
};
