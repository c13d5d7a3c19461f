#pragma once

#include <functional>
#include <vector>

#include <QMap>
#include <QObject>
#include <QString>

#include "core/ExtrinsicPose.h"

class LidarObjModelRegistry;
struct VrkDeviceInfo;

// One model the sensor-model view draws: which model set (code 1 to 6, the set's type plus 1)
// and where.
struct LidarObjInfo {
    int32_t modelCode = 0;
    ExtrinsicPose pose;
};

// Keeps the list of sensor models the sensor-model view shows, one entry per name, rebuilt from
// the live sensors or from the devices of the open recorded file, whichever changed last, and
// announces every change with MsgObjChanged.
// GUI thread. The first manager built is the instance and the only one that listens.
class LidarObjManager : public QObject {
    Q_OBJECT

public:
    // The model set of a LidarObjModelType, or none. The sets belong to the start-up
    // initialiser, which the core builds after this manager and which sits above it, so the
    // program hands the manager the way to them.
    using ModelSetSource = std::function<LidarObjModelRegistry*(int modelType)>;
    // The devices of the open recorded file and whether each one's points are shown; empty
    // functions read the player of the run.
    struct RecordedDevices {
        std::function<void(std::vector<VrkDeviceInfo>*)> list;
        std::function<bool(int index)> shown;
    };

    // Subscribes to the proxy manager and the player of the run, which the core builds before
    // this manager.
    explicit LidarObjManager(ModelSetSource modelSets = ModelSetSource(),
                             RecordedDevices recorded = RecordedDevices());
    ~LidarObjManager() override;

    static LidarObjManager* GetInstance();

    // Replaces infos with a copy of the list.
    void GetObjInfos(QMap<QString, LidarObjInfo>& infos) const;
    // The model set of a model code 1 to 6 (the set's type plus 1); none for another code or
    // before the sets exist.
    LidarObjModelRegistry* GetModelSet(int code) const;
    // Poses by sensor code, from the extrinsic calibration: each goes to the entry its code's
    // prefix leads to; codes of no entry are ignored. The pose of the highest code of one unit
    // wins. Emits MsgObjChanged.
    void UpdateExtrinsics(QMap<QString, ExtrinsicPose> poses);

signals:
    void MsgObjChanged();

private slots:
    void MsgLidarProxyChangedHandle();
    void MsgLidarProxyExtrinsicChangedHandle();
    void MsgVrkLidarChangedHandle();

private:
    void RebuildFromProxies();
    void AddLidar(const QString& code, int32_t deviceType, const ExtrinsicPose& pose);

    ModelSetSource m_modelSets;
    RecordedDevices m_recorded;
    QMap<QString, LidarObjInfo> m_objects;  // by name
    QMap<QString, QString> m_prefixes;      // code prefix to name
};
