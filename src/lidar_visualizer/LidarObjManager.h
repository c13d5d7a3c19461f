#pragma once

#include <QObject>

// The sensor-model manager, in the least form start-up needs until the sensor-model view is
// built: the manager singleton, which keeps no sensor models yet.
// GUI thread. The first manager built is the instance.
class LidarObjManager : public QObject {
    Q_OBJECT

public:
    LidarObjManager();
    ~LidarObjManager() override;

    static LidarObjManager* GetInstance();
};
