#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include "firmware/UpdateDeviceTasker.h"
#include "firmware/big_pack.h"

class DeviceHub;
class DeviceManager;
class FirmwareBinFile;

// Upgrades the sensors behind a hub (its children) in one pass: packs their first-generation
// images into the hub's combined package, sends it over the hub's V1 link and reports one
// percent per child. Made by the hub's handler in the GUI thread, then lives in the handler's
// worker thread beside the hub's own state machine and is deleted when that thread finishes.
// The per-child percents are written by the worker and copied by the GUI thread, each access
// under m_progressMutex; see UpdateTasker for the rest.
class UpdateV1SubLidarTasker : public UpdateDeviceTasker {
    Q_OBJECT

public:
    // Keeps the hub's links and wires itself only when hubCode is a connected hub. devices:
    // where to look it up; null: the application core's device manager.
    explicit UpdateV1SubLidarTasker(const QString& hubCode, DeviceManager* devices = nullptr,
                                    const UpdateTiming& timing = UpdateTiming());
    ~UpdateV1SubLidarTasker() override;

    // A copy of every path.
    void SetFirmware(const QMap<int, QString>& paths) override;
    // Keeps the listed codes that are sensors behind the hub, each once, in list order, each
    // with percent 0; ignored while busy.
    void SetChildList(const QStringList& codes) override;
    // A copy of the per-child percents.
    void GetProgress(QMap<QString, int>& progress) override;

public slots:
    // Ignored while busy or with an empty child list.
    void MsgStartUpdateHandle() override;
    void UpdateStatusChangedHandle(UpdateStatusType status) override;
    void MsgApiAckHandle(int type, int status, unsigned char* buf, int len) override;

private:
    void BuildPackage();
    void WaitForLoader();
    void RequestEnter();
    void Erase();
    void SendData();
    void CheckMd5();
    void PollProgress();
    void Finish();
    // One progress reply of len bytes; false when it is too short for what it declares.
    bool ReadProgress(const uint8_t* reply, int len, int& overall);

    // Every child percent that is not negative becomes percent; a child the hub reported as
    // failed keeps its -1.
    void SetAllChildPercents(int percent);

    uint32_t m_chunkSize = 0;
    uint8_t m_targetByte = 0;
    BigPackFile m_pack;
    QStringList m_childList;  // guarded by m_inputMutex
    QByteArray m_packageMd5;
    QMap<int, QString> m_imagePaths;  // guarded by m_inputMutex
    std::mutex m_progressMutex;       // guards m_childPercents
    QMap<QString, int> m_childPercents;
    std::unique_ptr<FirmwareBinFile> m_package;
    DeviceHub* m_hub = nullptr;
};
