#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>

#include "firmware/UpdateDeviceTasker.h"

class FirmwareBinFile;

// The first-generation upgrade of a device's own firmware, shared by the sensor and the hub:
// open the image (1), wait for the loader (2), request the upgrade (3), erase (4), send the
// image (5) and check its MD5 (6); what follows the MD5 check (state 7 on) is the device's.
// Lives in its handler's worker thread (see UpdateDeviceTasker).
class UpdateV1ImageTasker : public UpdateDeviceTasker {
    Q_OBJECT

public slots:
    void UpdateStatusChangedHandle(UpdateStatusType status) override;
    void MsgApiAckHandle(int type, int status, unsigned char* buf, int len) override;

protected:
    // What differs between the sensor and the hub in states 1 to 6.
    struct Scale {
        int finishState;      // where a failure goes
        int sendPercentSpan;  // percent while sending: 35 to 35 + span
        int md5Percent;
        const char* loaderPollLine;  // per missed look in state 2, or null
        bool debugEnter;  // the sensor's "Request enter" line, else the hub's "seq_Num: "
    };
    UpdateV1ImageTasker(const QString& code, int32_t kind, DeviceManager* devices,
                        const UpdateTiming& timing, const Scale& scale);
    ~UpdateV1ImageTasker() override;

    // States from 7 on.
    virtual void RunLaterState(int state) = 0;

    static constexpr int kStateMd5Checked = V1Transfer::kAfterMd5;

    const Scale m_scale;
    uint32_t m_chunkSize = 0;
    uint8_t m_targetByte = 1;
    QByteArray m_imageMd5;
    std::unique_ptr<FirmwareBinFile> m_image;

private:
    void OpenImage();
    void WaitForLoader();
    void RequestEnter();
    void Erase();
    void SendData();
    void CheckMd5();
};
