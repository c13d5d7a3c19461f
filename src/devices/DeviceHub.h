#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

#include "core/ExtrinsicPose.h"
#include "devices/DeviceBase.h"
#include "devices/HubReplySink.h"
#include "devices/hub_sub_lidar_info.h"
#include "devices/hub_wire.h"
#include "devices/lidar_ack.h"
#include "protocols/sdk/sdk_command_set.h"
#include "protocols/sdk/sdk_link_records.h"

class HubOperationHandler;
class HubPointDataHandler;
class HubPointRing;
class LidarAPI;
class QThread;
class SdkLidar;

// The device object of a hub: the hub itself behind the DeviceBase operations, and one record
// per sensor the hub reports behind its nine slots, so that those sensors can be treated almost
// like sensors connected directly. It owns the hub's SDK and V1 links, its operation handler
// and its point distributor, which runs in a thread of its own.
//
// GUI thread, except GetSubLidarInfos, which any thread may call (the upgrade workers do): the
// sensor records are read and changed only under the hub's lock and handed out as copies.
class DeviceHub : public DeviceBase, public HubReplySink {
    Q_OBJECT
public:
    DeviceHub(const QString& code, const QString& announcedCode, int type,
              const SdkLinkTiming& timing = SdkLinkTiming(), int pollIntervalMs = 1000);
    // Stops the distributor's thread, then deletes the handler and both links.
    ~DeviceHub() override;

    int Connect(uint32_t hostIp, uint16_t& hostPort, uint32_t deviceIp, uint16_t devicePort,
                int32_t protocol) override;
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

    // Empties infos, then copies every sensor record into it.
    void GetSubLidarInfos(QMap<QString, HubSubLidarInfo>& infos) const;
    // Slot 1..9, on 0 or 1; the slot's bit of the power mask follows once the hub accepted.
    int SetSlotPower(int slot, int on);
    int ReadSubLidarExtrinsics(QMap<QString, ExtrinsicPose>& poses);
    int WriteSubLidarExtrinsics(const QMap<QString, ExtrinsicPose>& poses);
    // results receives the hub's result byte per code; the records do not change.
    int SetSubLidarWorkMode(const QMap<QString, uint8_t>& modes, QMap<QString, uint8_t>& results);
    int SetSubLidarRainFog(bool on, const QStringList& codes);
    int SetSubLidarReturnModes(const QMap<QString, uint8_t>& modes);
    int SetSubLidarFans(const QMap<QString, uint8_t>& values);
    int SetSubLidarImuRates(const QMap<QString, uint8_t>& rates);
    int WriteSubLidarConfig(const QVector<SubLidarParams>& entries);

    int32_t GetWorkState() const { return m_workState; }
    uint32_t GetStatusCode() const { return m_statusCode; }
    uint16_t GetSlotPowerMask() const { return m_slotPower; }
    QMap<QString, QString> GetFirmwareTypeMap() const { return m_firmwareType; }
    // The ring of slot slotIndex + 1 and sensor id lidarIndex + 1, null outside 0..8 and 0..2.
    std::shared_ptr<HubPointRing> GetPointRing(int slotIndex, int lidarIndex) const;
    HubPointDataHandler* GetPointDataHandler() const { return m_distributor; }
    HubOperationHandler* GetOperationHandler() const { return m_handler; }
    SdkLidar* GetSdkLidar() const { return m_sdk; }
    LidarAPI* GetLidarApi() const { return m_v1; }

    // Called by the operation handler as acknowledgements arrive.
    IdleDisposal& Disposal() override { return m_disposal; }
    void ApplyHubStatus(uint8_t workState, uint32_t statusCode) override;
    void SetHubStatusCode(uint32_t statusCode) override { m_statusCode = statusCode; }
    void UpdateSubLidarList(const QMap<QString, HubSubLidarListEntry>& list) override;
    void UpdateSubLidarStatus(const QMap<QString, HubSubLidarStatusEntry>& status) override;
    void ApplySubLidarExtrinsics(const QMap<QString, ExtrinsicPose>& poses) override;
    void ApplySubLidarReturnModes(const QMap<QString, uint8_t>& modes) override;
    void ApplySubLidarFans(const QMap<QString, uint8_t>& values) override;
    void ApplySubLidarImuRates(const QMap<QString, uint8_t>& rates) override;
    void ApplySubLidarConfig(const std::vector<HubConfigValue>& values) override;
    void SetFirmwareVersion(const QString& version) override;
    // The hub's state becomes normal for application firmware and firmware exception otherwise;
    // a reply without data changes nothing else.
    void SetFirmwareType(const FirmwareTypeInfo& info) override;
    void SetIpInfo(int mode, uint32_t mask, uint32_t gateway) override;
    void SetSlotPowerMask(uint16_t mask) override { m_slotPower = mask; }
    void SetCoordinateSystemField(int system) override;
    void SetSamplingFlag(bool on) override;

signals:
    void MsgChildLidarChanged();
    void MsgHubStateUpdate();
    void MsgSubLidarStateUpdate();
    void MsgFirmwareVersionUpdate();
    void MsgSubLidarFirmwareVersionUpdate();
    void MsgExtrinsicParamChanged();
    void MsgDataHandlerSubLidarChanged();
    void MsgDistributeStateChanged(bool is_distribute);
    void MsgExternalEnableChanged(bool enable);

public slots:
    void MsgDataHandlerChangeFinishedHandle();
    void MsgLostHeartBeatHandle();
    void MsgLidarExceptionRcvHandle();
    void MsgUpdateFirmwareStateChangedHandle(bool is_updating);
    void MsgUpdateSubLidarFirmwareStateChangedHandle(QStringList lidar_list, bool is_updating);
    void MsgFirmwareVersionChangedHandle(QString ver);
    void MsgSubFirmwareVersionChangedHandle(QString sn, QString ver);

private:
    void SetLink(uint32_t hostIp, uint16_t hostPort, uint32_t deviceIp, uint16_t devicePort,
                 int protocol);
    // Applies fn to the record of every code in values that has one, under the lock.
    template <typename T, typename Fn>
    void ApplyToRecords(const QMap<QString, T>& values, Fn fn);

    // Guards m_subLidars and every record in it.
    mutable QMutex m_mutex;
    QMap<QString, HubSubLidarInfo> m_subLidars;
    QMap<QString, QString> m_firmwareType;
    int32_t m_workState = 1;
    uint32_t m_statusCode = 0;
    uint16_t m_slotPower = 0;
    QThread* m_distributorThread = nullptr;
    SdkLidar* m_sdk = nullptr;
    LidarAPI* m_v1 = nullptr;
    HubOperationHandler* m_handler = nullptr;
    HubPointDataHandler* m_distributor = nullptr;  // deleted in its thread as the thread ends
};
