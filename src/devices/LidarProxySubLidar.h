#pragma once

#include <cstdint>
#include <memory>

#include <QPointer>
#include <QString>

#include "devices/DeviceHub.h"
#include "devices/LidarProxy.h"

class DeviceManager;
class HubPointRing;

// The proxy of a sensor behind a hub: its settings go to the hub's per-sensor commands, its
// information comes from the hub's record of it, and its points from the distributor's ring of
// its slot and sensor id. IP settings, reboot and coordinate system are not offered behind a
// hub and fail at once. GUI thread, except MsgUpdateRawDataHandle (the point worker's thread).
class LidarProxySubLidar : public LidarProxy {
    Q_OBJECT
public:
    // Looks the hub up in manager.
    LidarProxySubLidar(const QString& code, const QString& hubCode, DeviceManager* manager);
    // Takes type, pose and ring from hub's record of code when hub lists it; otherwise the
    // proxy keeps type 0 and a zero pose, and has no ring.
    LidarProxySubLidar(const QString& code, const QString& hubCode, DeviceHub* hub);
    ~LidarProxySubLidar() override;

    QString GetHubCode() const override { return m_hubCode; }

    void RefreshExtrinsic() override;
    int SetWorkMode(int mode, int& result) override;
    int SetReturnMode(int mode) override;
    int SetFan(bool on) override;
    int SetRainFogSuppression(bool on) override;
    int SetImuRate(int rate) override;
    int SetHighSensitivity(int value) override;
    int SetScanPattern(int value) override;
    LidarInfo GetInfo() override;

public slots:
    int MsgUpdateRawDataHandle() override;

private:
    // The hub's record of this sensor; false when there is no hub or it no longer lists it.
    bool Record(HubSubLidarInfo& info) const;
    int WriteOneConfigParam(uint16_t key, int value);

    QString m_hubCode;
    QPointer<DeviceHub> m_hub;  // not owned
    // Shared with the distributor, so the ring stays valid even when the hub has gone.
    std::shared_ptr<HubPointRing> m_ring;
};
