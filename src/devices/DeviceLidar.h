#pragma once

#include <atomic>
#include <cstdint>

#include <QMap>
#include <QString>
#include <QVector>

#include "core/ExtrinsicPose.h"
#include "devices/DeviceBase.h"
#include "devices/LidarReplySink.h"
#include "protocols/sdk/sdk_command_set.h"
#include "protocols/sdk/sdk_link_records.h"

class LidarAPI;
class LidarOperationHandler;
class SdkLidar;

// A sensor connected directly to the PC: its SDK and first-generation links, its operation
// handler and the sensor parameters as last read from or written to it. Sensors of models
// without a class of their own are plain DeviceLidar objects of their type.
// GUI thread. StartSampling, SetCoordinateSystem, GetIpConfig, ReadExtrinsics and
// WriteExtrinsics wait for the reply in a local event loop; the other operations block in the
// link's own wait.
class DeviceLidar : public DeviceBase, public LidarReplySink {
    Q_OBJECT

public:
    // timing is the SDK link's tick, heartbeat and deadlines; tests shorten them.
    DeviceLidar(const QString& code, const QString& codeText, int32_t type,
                const SdkLinkTiming& timing = SdkLinkTiming());
    ~DeviceLidar() override;

    int Connect(uint32_t hostAddress, uint16_t& hostPort, uint32_t deviceAddress,
                uint16_t devicePort, int32_t protocol) override;
    int Disconnect() override;
    int Reboot() override;
    int StartSampling() override;
    int StopSampling() override;
    int SetSamplingState(bool on) override;
    int SetCoordinateSystem(int system) override;
    int SetIpConfig(const IpConfig& config) override;
    int GetIpConfig(IpConfig& config) override;
    void SetUpgrading(bool on) override;
    void QueryDeviceInfo() override;

    // 1 whenever the sensor answered, with its return code in returnCode; -1 otherwise.
    int SetWorkMode(int mode, int& returnCode);
    int ReadExtrinsics(ExtrinsicPose& pose);
    // Sends x, y, z as whole millimetres (truncated toward zero); keeps the given pose.
    int WriteExtrinsics(const ExtrinsicPose& pose);
    int SetReturnMode(int mode);
    int SetFan(bool on);
    int SetImuRate(int rate);
    int SetRainFogSuppression(bool on);
    int WriteConfigParams(const QVector<KeyValueParam>& params);
    // The data of a positive heartbeat reply: work state, one further byte, status code.
    void UpdateWorkStatus(const uint8_t* data, size_t size);

    bool GetRainFogSuppression() const { return m_rainFog; }
    const QMap<QString, QString>& GetFirmwareInfo() const { return m_firmwareInfo; }
    int32_t GetWorkState() const { return m_workState; }
    const ExtrinsicPose& GetPose() const { return m_pose; }
    uint32_t GetStatusCode() const { return m_statusCode; }
    uint8_t GetFan() const { return m_fan; }
    uint8_t GetReturnMode() const { return m_returnMode; }
    uint8_t GetImuRate() const { return m_imuRate; }
    uint8_t GetHighSensitivity() const { return m_highSensitivity; }
    uint8_t GetScanPattern() const { return m_scanPattern; }
    SdkLidar* GetSdkLidar() const { return m_sdkLidar; }
    LidarAPI* GetLidarApi() const { return m_lidarApi; }
    LidarOperationHandler* GetOperationHandler() const { return m_handler; }

signals:
    void MsgLidarStateUpdate();
    void MsgFirmwareVersionUpdate();
    void MsgExtrinsicParamChanged();

private slots:
    void MsgLostHeartBeatHandle();
    void MsgLidarExceptionRcvHandle();
    void MsgUpdateFirmwareStateChangedHandle(bool is_updating);
    void MsgFirmwareVersionChangedHandle(QString ver);

protected:
    // The model classes ask for their configuration parameters after the common queries.
    void QueryConfigParams(const QVector<uint16_t>& keys);

public:
    // Called by the operation handler as acknowledgements arrive.
    IdleDisposal& Disposal() override { return m_disposal; }
    void SetCoordinateSystemField(int system) override { m_coordinateSystem = system; }
    void SetSamplingFlag(bool on) override { m_sampling = on; }
    void SetFirmwareVersion(const QString& version) override;
    void ApplyHeartbeat(const uint8_t* data, size_t size, uint32_t statusCode) override;
    void SetStatusCode(uint32_t statusCode) override { m_statusCode = statusCode; }
    void SetHighSensitivity(uint8_t value) override { m_highSensitivity = value; }
    void SetScanPattern(uint8_t value) override { m_scanPattern = value; }
    void SetExtrinsicPose(const ExtrinsicPose& pose) override;
    void SetFan(uint8_t value) override { m_fan = value; }
    void SetReturnMode(uint8_t value) override { m_returnMode = value; }
    void SetImuRate(uint8_t value) override { m_imuRate = value; }
    void SetFirmwareInfo(const QMap<QString, QString>& pairs) override { m_firmwareInfo = pairs; }
    void SetFirmwareState(int32_t state) override { SetStateUnguarded(state); }
    void SetIpMode(int32_t mode) override { m_ipMode = mode; }
    void SetIpInfo(int32_t mode, uint32_t mask, uint32_t gateway) override
    {
        m_ipMode = mode;
        m_ipMask = mask;
        m_ipGateway = gateway;
    }

private:
    bool m_rainFog = false;
    QMap<QString, QString> m_firmwareInfo;
    // Written in the GUI thread, read also by the upgrade's worker while it follows a start-up.
    std::atomic<int32_t> m_workState{0};
    ExtrinsicPose m_pose;
    std::atomic<uint32_t> m_statusCode{0};
    uint8_t m_fan = 0;
    uint8_t m_returnMode = 0;
    uint8_t m_imuRate = 0;
    uint8_t m_highSensitivity = 0;
    uint8_t m_scanPattern = 0;
    SdkLidar* m_sdkLidar = nullptr;
    LidarAPI* m_lidarApi = nullptr;
    LidarOperationHandler* m_handler = nullptr;
};
