#pragma once

#include <atomic>
#include <cstdint>

#include <QObject>
#include <QString>

#include "devices/device_records.h"
#include "devices/IdleDisposal.h"
#include "devices/device_types.h"
#include "devices/device_state.h"

// One connected device, a sensor or a hub, for as long as the operator keeps it connected.
// The device manager creates it, keys it by its broadcast code and deletes it on
// disconnection; everything else reads its fields and calls its operations.
// GUI thread; the firmware upgrade's workers also call Connect, Disconnect and SetUpgrading.
// The state is the one field both write: every change of it is one atomic step, so a heartbeat
// cannot undo "upgrading" and the end of an upgrade cannot undo a heartbeat loss.
// Some operations wait for the device in a local event loop, so other events (a removal
// among them) run inside them: see DisposeWhenIdle.
class DeviceBase : public QObject {
    Q_OBJECT

public:
    ~DeviceBase() override;

    // Addresses are numbers with the first octet of the dotted form in the most significant
    // byte. Protocol 0 links over the SDK protocol, anything else over the first generation;
    // hostPort may be chosen by the link and is written back.
    virtual int Connect(uint32_t hostAddress, uint16_t& hostPort, uint32_t deviceAddress,
                        uint16_t devicePort, int32_t protocol) = 0;
    virtual int Disconnect() = 0;
    virtual int Reboot() = 0;
    virtual int StartSampling() = 0;
    virtual int StopSampling() = 0;
    // Whether received point data goes into the link's buffer.
    virtual int SetSamplingState(bool on) = 0;
    virtual int SetCoordinateSystem(int system) = 0;
    virtual int SetIpConfig(const IpConfig& config) = 0;
    virtual int GetIpConfig(IpConfig& config) = 0;
    virtual void SetUpgrading(bool on) = 0;
    virtual void QueryDeviceInfo() = 0;

    bool IsSampling() const { return m_sampling; }
    bool IsConnected() const { return m_connected; }
    // The code as the discovery record spelled it, and the code the manager keys it by.
    const QString& GetCodeText() const { return m_codeText; }
    const QString& GetCode() const { return m_code; }
    const QString& GetFirmwareVersion() const { return m_firmwareVersion; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetLinkProtocol() const { return m_linkProtocol; }
    int32_t GetIpMode() const { return m_ipMode; }
    uint32_t GetIpAddress() const { return m_ipAddress; }
    uint32_t GetIpMask() const { return m_ipMask; }
    uint32_t GetIpGateway() const { return m_ipGateway; }
    uint32_t GetHostAddress() const { return m_hostAddress; }
    uint16_t GetDevicePort() const { return m_devicePort; }
    uint16_t GetHostPort() const { return m_hostPort; }
    int32_t GetState() const { return m_state.load(); }
    int32_t GetCoordinateSystem() const { return m_coordinateSystem; }
    int32_t GetType() const { return m_type; }

    // Deletes the device now, or, while one of its operations waits in a local event loop,
    // once the last of them has returned. The caller must not use it afterwards.
    void DisposeWhenIdle() { m_disposal.Dispose(); }
    bool IsBusy() const { return m_disposal.IsBusy(); }

protected:
    DeviceBase(const QString& code, const QString& codeText, int32_t kind, int32_t type);

    // The priority rule, tested and applied in one atomic step; returns whether the change
    // took place.
    bool ChangeStateGuarded(int32_t state);
    void SetStateUnguarded(int32_t state) { m_state.store(state); }
    // The end of an upgrade: state unless the state is kept (heartbeat lost), in one atomic
    // step; returns whether the change took place.
    bool ChangeStateUnlessKept(int32_t state, int32_t kept);

    bool m_sampling = false;
    bool m_connected = false;
    QString m_codeText;
    QString m_code;
    QString m_firmwareVersion;
    int32_t m_kind = 0;
    int32_t m_linkProtocol = 0;
    int32_t m_ipMode = 0;
    uint32_t m_ipAddress = 0;
    uint32_t m_ipMask = 0;
    uint32_t m_ipGateway = 0;
    uint32_t m_hostAddress = 0;
    uint16_t m_devicePort = 0;
    uint16_t m_hostPort = 0;
    std::atomic<int32_t> m_state{DeviceState::kNormal};
    int32_t m_coordinateSystem = 0;
    int32_t m_type = 0;
    DeviceStatePriorities m_statePriorities{};

    // Held by every operation that waits in a local event loop.
    IdleDisposal m_disposal{this};
};
