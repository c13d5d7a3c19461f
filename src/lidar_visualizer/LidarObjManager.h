#pragma once

#include <functional>

#include <QMap>
#include <QObject>
#include <QString>

#include "core/ExtrinsicPose.h"

class LidarObjModelRegistry;

// The sensor-model manager, in the least form start-up needs until the sensor-model view is
// built: the manager singleton, listening to the sensor proxies, and keeping no sensor models
// yet.
// GUI thread. The first manager built is the instance; only the instance listens.
class LidarObjManager : public QObject {
    Q_OBJECT

public:
    // The model set of a LidarObjModelType, or none. The sets belong to the start-up
    // initialiser, which the core builds after this manager and which sits above it, so the
    // program hands the manager the way to them.
    using ModelSetSource = std::function<LidarObjModelRegistry*(int modelType)>;

    // Subscribes to the proxy manager of the run, which the core builds before this manager.
    explicit LidarObjManager(ModelSetSource modelSets = ModelSetSource());
    ~LidarObjManager() override;

    static LidarObjManager* GetInstance();

    // The model set of a model code 1 to 6 (the set's type plus 1); none for another code or
    // before the sets exist.
    LidarObjModelRegistry* GetModelSet(int code) const;

    // The extrinsic calibration tool's poses by serial; there are no models to place yet.
    void UpdateExtrinsics(QMap<QString, ExtrinsicPose> poses);

public slots:
    // The set of sensor proxies changed; there are no models to bring in line with it yet.
    void MsgLidarProxyChangedHandle();
    // A sensor's pose changed; there are no models to move yet.
    void MsgLidarProxyExtrinsicChangedHandle();

private:
    ModelSetSource m_modelSets;
};
