#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QMap>
#include <QString>

#include "firmware/UpdateTasker.h"

class DeviceHub;
class DeviceManager;
class FirmwareBinFile;
class LidarAPI;
class SdkLidar;

// Upgrades a hub itself (type 0) from a first-generation image over the V1 protocol, beside the
// state machine of the sensors behind it. Made by its handler in the GUI thread, then lives in the
// handler's worker thread and is deleted when that thread finishes; see UpdateTasker for what other
// threads may call.
class UpdateV1HubTasker : public UpdateTasker {
    Q_OBJECT

public:
    // Keeps the device's links and wires itself only when code is a connected hub. devices:
    // where to look it up; null: the application core's device manager.
    explicit UpdateV1HubTasker(const QString& code, DeviceManager* devices = nullptr);
    ~UpdateV1HubTasker() override;

    // The path for the hub type, or empty.
    void SetFirmware(const QMap<int, QString>& paths) override;

public slots:
    void MsgStartUpdateHandle() override;
    void UpdateStatusChangedHandle(UpdateStatusType status);
    void MsgApiAckHandle(int type, int status, unsigned char* buf, int len);

signals:
    // The V1 link's acknowledgements, relayed into this thread.
    void MsgApiAck(int type, int status, unsigned char* buf, int len);

private:
    bool m_success = false;
    bool m_loaderRebootDone = false;
    uint32_t m_chunkSize = 0;
    uint8_t m_targetByte = 1;
    QString m_imagePath;  // guarded by m_inputMutex
    QByteArray m_imageMd5;
    SdkLidar* m_sdk = nullptr;
    LidarAPI* m_v1 = nullptr;
    std::unique_ptr<FirmwareBinFile> m_image;
    DeviceHub* m_device = nullptr;
    int m_deviceType = -1;
    UpdateStatusType m_state{};
};
