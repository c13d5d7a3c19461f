#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QHostAddress>
#include <QMap>
#include <QTest>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "device_links.h"
#include "devices/DeviceHub.h"

namespace {

constexpr int kPollMs = 100;
constexpr int kWaitMs = 10000;

uint32_t Ipv4(const char* text)
{
    return QHostAddress(QString::fromLatin1(text)).toIPv4Address();
}

devsim::SubSensorConfig Sub(int type, int slot, int id, int dataType = -1)
{
    devsim::SubSensorConfig sub = devsim::MakeSubSensorConfig(type, slot, id);
    sub.dataType = dataType;
    return sub;
}

// A simulated hub at 127.0.0.2 with sensors in slots 1/1 (Arkel), 4/2 (Fasta) and 9/3
// (Gorva, three returns per point), and a DeviceHub linked to it over SDK.
class DeviceHubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        devsim::DeviceConfig config =
            devsim::MakeHubConfig(0, 2, {Sub(1, 1, 1), Sub(2, 4, 2), Sub(7, 9, 3, 7)});
        config.dataType = 2;
        config.pointsPerSecond = 20000;
        m_device = m_sim.Add(config);
        ASSERT_NE(m_device, nullptr) << m_sim.LastError().toStdString();
        m_hub = std::make_unique<DeviceHub>(QStringLiteral("hub"), config.code, 0,
                                            quend::test::LoadedMachineLinkTiming(), kPollMs);
    }

    void TearDown() override
    {
        if (m_hub != nullptr && m_hub->IsConnected()) {
            m_hub->Disconnect();
        }
        m_hub.reset();
    }

    int ConnectSdk()
    {
        uint16_t hostPort = 0;
        return m_hub->Connect(Ipv4("127.0.0.1"), hostPort, Ipv4("127.0.0.2"), 65000,
                              DeviceProtocol::kSdk);
    }

    // Links the hub, asks for its information and waits until the records exist and the
    // follow-up queries after their arrival were answered (every sensor stands above ground).
    bool ConnectAndWaitForSensors()
    {
        if (ConnectSdk() < 0) {
            return false;
        }
        m_hub->QueryDeviceInfo();
        return QTest::qWaitFor(
            [&] {
                const QMap<QString, HubSubLidarInfo> infos = Infos();
                for (const HubSubLidarInfo& info : infos) {
                    if (info.pose.z == 0.0f) {
                        return false;
                    }
                }
                return !infos.isEmpty();
            },
            kWaitMs);
    }

    QMap<QString, HubSubLidarInfo> Infos() const
    {
        QMap<QString, HubSubLidarInfo> infos;
        m_hub->GetSubLidarInfos(infos);
        return infos;
    }

    devsim::DevSim m_sim;
    devsim::SimDevice* m_device = nullptr;
    std::unique_ptr<DeviceHub> m_hub;
};

}  // namespace
