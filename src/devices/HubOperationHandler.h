#pragma once

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include "core/ExtrinsicPose.h"
#include "devices/SdkOperationHandler.h"
#include "devices/device_records.h"
#include "protocols/sdk/sdk_command_set.h"

class HubReplySink;
struct HubSubLidarStatusEntry;
class LidarAPI;
class QTimer;
class SdkLidar;

// The command and acknowledgement layer of one hub: sends the hub's commands through its SDK
// link, polls the list and the status of the sensors behind it once a second while linked over
// SDK, and writes every acknowledgement into the hub.
//
// GUI thread; no parent, owned by its hub. Requests that wait for an acknowledgement run a
// local event loop, so other events (polls, acknowledgements, user actions) are handled inside
// them. Each such wait is settled only by the acknowledgement of its own command, matched by
// sequence number, and also ends after a safety limit should the link never report it.
class HubOperationHandler : public SdkOperationHandler {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 1000;
    static constexpr int kReplyCapacity = 1500;

    HubOperationHandler(SdkLidar* sdk, HubReplySink* owner, int pollIntervalMs = kPollIntervalMs);
    ~HubOperationHandler() override;

    // Handshake, waiting in the link; on success the two polls start to reach the hub.
    int Connect(uint32_t deviceIp, uint16_t devicePort, uint32_t hostIp, uint16_t hostPort);
    // Stops the polls reaching the hub, then sends the disconnect.
    int Disconnect();
    int Reboot();
    int SetCoordinateSystem(int system);
    int SetIpConfig(const IpConfig& config);
    int SetHubSwitch(uint8_t value);
    // Slot 1..9, on 0 or 1; anything else is refused without a command.
    int SetSlotPower(int slot, int on);
    int ReadSubLidarExtrinsics(QMap<QString, ExtrinsicPose>& poses);
    int SetSubLidarWorkMode(const QMap<QString, uint8_t>& modes, QMap<QString, uint8_t>& results);
    // The flag the hub acknowledged for a sensor stays, whatever status replies to polls sent
    // before the command report, until the reply to a poll sent after it.
    int SetSubLidarRainFog(bool on, const QStringList& codes);
    int SetSubLidarReturnModes(const QMap<QString, uint8_t>& modes);
    int SetSubLidarFans(const QMap<QString, uint8_t>& values);
    int SetSubLidarImuRates(const QMap<QString, uint8_t>& rates);
    int WriteSubLidarConfig(const QVector<SubLidarParams>& entries);

    // Local waits.
    int ReadIpConfig(IpConfig& config);
    int WriteSubLidarExtrinsics(const QMap<QString, ExtrinsicPose>& poses);
    // A start waits for the hub's acknowledgement; a stop is done once the link has sent it.
    int SetSampling(bool start);

    // Sent without waiting; the replies update the hub.
    int QueryFirmwareType();
    int QueryIpInfo();
    int QueryDeviceInfo();
    int QuerySubLidarList();
    int QuerySlotPower();
    int QuerySubLidarExtrinsics();
    int QuerySubLidarFans(const QStringList& codes);
    int QuerySubLidarReturnModes(const QStringList& codes);
    int QuerySubLidarImuRates(const QStringList& codes);
    int QuerySubLidarConfig(const QVector<SubLidarParams>& entries);

    // Joins the V1 link's acknowledgements to MsgApiAck, so that its heartbeat loss arrives.
    int ConnectApiAck(LidarAPI* api);

    void HandleSdkAck(uint8_t cmdSet, uint8_t cmdId, const uint8_t* payload, int length,
                      int seq = -1) override;

public slots:
    void ChildLidarStatusTimeoutHandle();
    void ChildLidarInfoTimeoutHandle();

protected:
    IdleDisposal* OwnerDisposal() const override;

private:
    void HandleGeneral(uint8_t id, int returnCode, const uint8_t* data, int size, int rawLength,
                       const uint8_t* payload, int seq);
    void HandleHub(uint8_t id, int returnCode, const uint8_t* data, int size, int rawLength,
                   int seq);
    void ApplyFirmwareType(const uint8_t* data, int size);
    void ApplyIpInfo(const uint8_t* data, int size);
    int SetSubLidarValues(uint8_t cmdId, const QMap<QString, uint8_t>& values);
    // Puts the acknowledged rain/fog flags into a status reply to the poll numbered seq when
    // that poll was sent before their command, and forgets those the reply comes after.
    void KeepAcknowledgedRainFog(QMap<QString, HubSubLidarStatusEntry>& status, int seq);

    // Result flags of the last acknowledgement of their kind.
    bool m_handshakeOk = false;
    bool m_disconnectOk = false;
    bool m_samplingOk = false;
    bool m_coordinateOk = false;
    bool m_extrinsicWriteOk = false;
    bool m_ipInfoOk = false;

    HubReplySink* m_owner;  // not owned
    QTimer* m_statusTimer = nullptr;
    QTimer* m_listTimer = nullptr;

    // A rain/fog flag the hub acknowledged, by sensor code, with the number of its command.
    // A status reply can be handled after the answer to a later command: the hub answered the
    // poll before it carried out the command, and the reply waited in the queue while the
    // command was waited for.
    struct AcknowledgedFlag {
        uint16_t seq = 0;
        int on = 0;
    };
    QMap<QString, AcknowledgedFlag> m_rainFogAcknowledged;
};
