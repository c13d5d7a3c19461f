#pragma once

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QVector>

#include "devices/SdkOperationHandler.h"
#include "devices/device_records.h"
#include "protocols/sdk/sdk_command_set.h"

class LidarReplySink;
class SdkLidar;

// The command and acknowledgement layer of one directly connected sensor: sends the SDK
// commands whose replies change the sensor's cached parameters, applies every acknowledgement
// the SDK link hands on to the owner's fields, and turns a lost heartbeat of either link into
// MsgLidarLostHeartBeat (see SdkOperationHandler).
// GUI thread; parentless, owned and deleted by its DeviceLidar.
class LidarOperationHandler : public SdkOperationHandler {
    Q_OBJECT

public:
    LidarOperationHandler(SdkLidar* sdkLidar, LidarReplySink* owner);
    ~LidarOperationHandler() override;

    // Waiting inside the SDK link.
    int Handshake(uint32_t deviceAddress, uint16_t devicePort, uint32_t hostAddress,
                  uint16_t hostPort);
    int Disconnect();
    int SetWorkMode(int mode, int& returnCode);
    int SetReturnMode(int mode);
    int SetFan(bool on);
    int SetImuRate(int rate);
    int SetRainFogSuppression(bool on);
    int SetIpConfig(const IpConfig& config);
    // -1 when the command failed, 1 when the sensor accepted (return code 0), else 0.
    int WriteConfigParams(const QVector<KeyValueParam>& params);

    // Waiting in a local event loop.
    int ReadExtrinsics(float& roll, float& pitch, float& yaw, int32_t& x, int32_t& y, int32_t& z);
    int WriteExtrinsics(float roll, float pitch, float yaw, int32_t x, int32_t y, int32_t z);
    int SetCoordinateSystem(int system);
    // Fails unless the reply holds the whole record.
    int ReadIpConfig(IpConfig& config);
    // A start waits for the acknowledgement; a stop waits inside the link and always gives 1.
    int SetSampling(int start);

    // Not waiting at all; the replies update the owner as they arrive.
    int QueryFirmwareType();
    int QueryDeviceInfo();
    int QueryExtrinsics();
    int QueryIpInfo();
    int QueryFan();
    int QueryReturnMode();
    int QueryImuRate();
    // Only the keys are sent.
    int QueryConfigParams(const QVector<KeyValueParam>& params);

    SdkLidar* GetSdkLidar() const { return m_sdk; }

    void HandleSdkAck(uint8_t cmdSet, uint8_t cmdId, const uint8_t* payload, int length,
                      int seq = -1) override;

signals:
    void MsgLidarChangedModeFinished();
    void MsgReadPortIndexFinished();

protected:
    IdleDisposal* OwnerDisposal() const override;

private:
    LidarReplySink* Owner() const;

    void HandleGeneralAck(uint8_t cmdId, uint8_t retCode, const uint8_t* payload, int length,
                          const uint8_t* data, int size, int seq);
    void HandleLidarAck(uint8_t cmdId, uint8_t retCode, const uint8_t* data, int size, int seq);
    void ApplyFirmwareType(const uint8_t* data, int size);
    void ApplyIpInfo(const uint8_t* data, int size);

    bool m_handshakeOk = false;
    bool m_disconnectOk = false;
    bool m_samplingOk = false;
    bool m_coordinateSystemOk = false;
    bool m_workModeOk = false;
    bool m_extrinsicWriteOk = false;
    bool m_extrinsicReadOk = false;
    bool m_ipInfoOk = false;
    float m_roll = 0.0f;
    float m_pitch = 0.0f;
    float m_yaw = 0.0f;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_z = 0;
    QByteArray m_ipInfo;  // data of the last IP information reply, at most 1500 bytes
    LidarReplySink* m_owner = nullptr;
};
