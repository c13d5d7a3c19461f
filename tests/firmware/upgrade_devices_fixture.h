// What the upgrade tests against simulated devices share: the core with the adapter list, a
// device manager whose links keep a loaded machine's deadlines, the upgrade module over it, and
// devices added to the simulator and connected as the operator would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QtGlobal>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "TestCoreBuilder.h"
#include "device_links.h"
#include "wait_for.h"
#include "core/ViewerCore.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "firmware/UpdateDeviceTasker.h"
#include "firmware/UpdateFirmwareModule.h"
#include "firmware/UpdateTaskerFactory.h"

namespace upgrade_test {

inline QString ValidImage(const QString& name)
{
    return QStringLiteral(QUEND_FW_IMAGE_DIR "/valid/") + name;
}

// The upgrade waits shortened for tests.
inline UpdateTiming ShortTiming()
{
    UpdateTiming timing;
    timing.broadcastPollMs = 20;
    timing.broadcastPolls = 300;
    timing.hubReturnPolls = 300;
    // Longer than discovery's publication period, so that a broadcast wait after a reboot
    // hears only broadcasts sent after it.
    timing.settleMs = 400;
    timing.startupFirstMs = 20;
    timing.startupPollMs = 20;
    timing.startupPolls = 600;
    timing.busyRetryMs = 10;
    timing.progressPollMs = 20;
    timing.sdkProgressPolls = 50;
    timing.subProgressFirstMs = 10;
    timing.subProgressPolls = 50;
    timing.ackWaitMs = 3000;
    return timing;
}

class UpgradeDevicesTest : public ::testing::Test {
protected:
    // Discovery publishes every publishMs; the links keep `link`; the module runs on `timing`.
    void SetUpDevices(int publishMs, const SdkLinkTiming& link, const UpdateTiming& timing)
    {
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        // The adapter list, which in the test namespace holds lo.
        builder.Add<NetworkAdapterInfoManager>();
        core = std::make_unique<ViewerCore>(&builder);
        devices = std::make_unique<DeviceManager>(publishMs);
        devices->SetLinkTiming(link);
        MakeModule(timing);
    }

    void TearDown() override
    {
        module.reset();
        quend::test::RemoveAllDevices(devices.get());
        devices.reset();
        core.reset();
    }

    void MakeModule(const UpdateTiming& timing)
    {
        module.reset();
        module = std::make_unique<UpdateFirmwareModule>(
            10, std::make_shared<UpdateTaskerFactory>(devices.get(), timing));
        QObject::connect(devices.get(), &DeviceManager::MsgRefreshUpgradeHandlers, module.get(),
                         &UpdateFirmwareModule::RefreshHandlers);
        module->RefreshHandlers();
    }

    // Adds the device (broadcasting every 50 ms, restarting in rebootMs) to the simulator and
    // connects it. A handshake answered late on a loaded machine is refused; the operator
    // connects again.
    devsim::SimDevice* Connect(devsim::DeviceConfig config, int rebootMs)
    {
        config.broadcastIntervalMs = 50;
        config.rebootMs = rebootMs;
        devsim::SimDevice* device = sim.Add(config);
        if (device == nullptr) {
            ADD_FAILURE() << sim.LastError().toStdString();
            return nullptr;
        }
        const QString code = device->Code();
        if (!quend::test::WaitFor([&] { return quend::test::ConnectWhenHeard(*devices, code); },
                                  30000)) {
            ADD_FAILURE() << "cannot connect " << code.toStdString();
            return nullptr;
        }
        return device;
    }

    // The connected hub's object once it lists `sensors` sensors over its link; nullptr, with
    // the failure added, when it is no hub or does not list them within 10 s.
    DeviceHub* HubListing(const devsim::SimDevice& hub, int sensors)
    {
        auto* object = qobject_cast<DeviceHub*>(devices->GetDevice(hub.Code()));
        if (object == nullptr) {
            ADD_FAILURE() << "no hub " << hub.Code().toStdString();
            return nullptr;
        }
        const bool listed = QTest::qWaitFor(
            [&] {
                QMap<QString, HubSubLidarInfo> infos;
                object->GetSubLidarInfos(infos);
                return infos.size() == sensors;
            },
            10000);
        if (!listed) {
            ADD_FAILURE() << "the hub does not list " << sensors << " sensors";
            return nullptr;
        }
        return object;
    }

    // The codes of the sensors in the slots of the hub that ConnectHubOfThree adds.
    static QStringList HubOfThreeSensors()
    {
        return {"QS1110000000111", "QS1210000000111", "QS2310000000111"};
    }

    // Adds a hub (restarting in rebootMs) with two Arkel sensors and a Fasta in its slots,
    // connects it and waits until it lists them. The hub, with its object in object when given;
    // nullptr, with the failure added, when any step fails.
    devsim::SimDevice* ConnectHubOfThree(int rebootMs, DeviceHub** object = nullptr)
    {
        devsim::SimDevice* hub =
            Connect(devsim::MakeHubConfig(
                        DeviceType::kHub, 70,
                        {devsim::MakeSubSensorConfig(1, 1, 1), devsim::MakeSubSensorConfig(1, 2, 1),
                         devsim::MakeSubSensorConfig(2, 3, 1)}),
                    rebootMs);
        DeviceHub* listing = hub != nullptr ? HubListing(*hub, 3) : nullptr;
        if (object != nullptr) {
            *object = listing;
        }
        return listing != nullptr ? hub : nullptr;
    }

    devsim::DevSim sim;
    quend::test::TestCoreBuilder builder;
    std::unique_ptr<ViewerCore> core;
    std::unique_ptr<DeviceManager> devices;
    std::unique_ptr<UpdateFirmwareModule> module;
};

// The debug lines written while it lives (the state machines report their steps there).
// One at a time: it takes over the process's message handler.
class DebugLines {
public:
    DebugLines()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&DebugLines::Handle);
    }
    ~DebugLines()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    int Count(const QString& text) const
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return static_cast<int>(
            std::count_if(m_lines.begin(), m_lines.end(),
                          [&](const QString& line) { return line.contains(text); }));
    }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_lines != nullptr) {
            s_lines->append(text);
        }
    }

    static inline std::mutex s_mutex;
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

}  // namespace upgrade_test
