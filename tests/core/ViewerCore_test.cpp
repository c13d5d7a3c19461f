/*
 * Checks how ViewerCore is put together from a ViewerCoreBuilder: the order in which it asks for
 * each manager, that the proxy manager receives the device manager built just before it, that only
 * the first core builds anything and becomes the instance, how tools are looked up by name, how
 * play-mode changes are signalled, and which managers the core deletes. A recording builder logs
 * each request and returns null for everything except a few tracked objects.
 */
#include "core/ViewerCore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QSignalSpy>

#include "core/ViewerCoreBuilder.h"

namespace {

// Records the order in which the core asks for its managers; only the converter is a real
// object, the others stay null.
class RecordingBuilder : public ViewerCoreBuilder {
public:
    ViewerConfig* MakeViewerConfig() override { return Record("ViewerConfig"); }
    StatusBarPrinter* MakeStatusBarPrinter() override { return Record("StatusBarPrinter"); }
    PclSaver* MakePclSaver() override { return Record("PclSaver"); }
    NetworkAdapterInfoManager* MakeNetworkAdapterInfoManager() override
    {
        return Record("NetworkAdapterInfoManager");
    }
    TuvPlayer* MakeTuvPlayer() override { return Record("TuvPlayer"); }
    // Returns a non-null pointer, so the test can tell whether the core passes this same value to
    // the proxy manager and returns it from GetDeviceManager.
    DeviceManager* MakeDeviceManager() override
    {
        calls.push_back("DeviceManager");
        return deviceManager;
    }
    // Keeps the argument so the test can compare it with the device manager handed out earlier.
    LidarProxyManager* MakeLidarProxyManager(DeviceManager* devices) override
    {
        calls.push_back("LidarProxyManager");
        proxyManagerGot = devices;
        return nullptr;
    }
    ComputePclModule* MakeComputePclModule(LidarProxyManager*, PclSaver*) override
    {
        return Record("ComputePclModule");
    }
    QObject* MakeAnalyzePclModule() override
    {
        calls.push_back("AnalyzePclModule");
        // release hands ownership to the core; the test keeps only a QPointer so it can see the
        // deletion.
        return analysis.release();
    }
    UpdateFirmwareModule* MakeUpdateFirmwareModule() override
    {
        return Record("UpdateFirmwareModule");
    }
    PointLoader* MakePointLoader() override { return Record("PointLoader"); }
    LidarObjManager* MakeLidarObjManager() override { return Record("LidarObjManager"); }
    QObject* MakeFileConverterManager() override
    {
        calls.push_back("FileConverterManager");
        // get keeps ownership with the builder, so the core must not delete the converter.
        return converter.get();
    }
    WebServiceManager* MakeWebServiceManager() override { return Record("WebServiceManager"); }
    ViewerIniter* MakeViewerIniter() override { return Record("ViewerIniter"); }

    std::vector<std::string> calls;
    // Stands for the device manager; never used as one.
    DeviceManager* deviceManager = reinterpret_cast<DeviceManager*>(&calls);
    DeviceManager* proxyManagerGot = nullptr;
    std::unique_ptr<QObject> converter = std::make_unique<QObject>();
    // Handed over to the core, which deletes it.
    std::unique_ptr<QObject> analysis = std::make_unique<QObject>();

private:
    // std::nullptr_t converts to every manager pointer type, so one helper serves every Make
    // method that returns null.
    std::nullptr_t Record(const char* name)
    {
        calls.push_back(name);
        return nullptr;
    }
};

TEST(ViewerCore, FirstCoreBuildsEveryManagerOnceInOrder)
{
    RecordingBuilder builder;
    ViewerCore core(&builder);
    const std::vector<std::string> order = {"ViewerConfig",
                                            "StatusBarPrinter",
                                            "PclSaver",
                                            "NetworkAdapterInfoManager",
                                            "TuvPlayer",
                                            "DeviceManager",
                                            "LidarProxyManager",
                                            "ComputePclModule",
                                            "AnalyzePclModule",
                                            "UpdateFirmwareModule",
                                            "PointLoader",
                                            "LidarObjManager",
                                            "FileConverterManager",
                                            "WebServiceManager",
                                            "ViewerIniter"};
    // Each Make method is called once, in exactly this order.
    EXPECT_EQ(builder.calls, order);
    EXPECT_EQ(core.GetDeviceManager(), builder.deviceManager);
    EXPECT_EQ(builder.proxyManagerGot, builder.deviceManager)
        << "the proxy manager follows the device manager built before it";
    EXPECT_EQ(core.GetPlayMode(), PclPlayMode::kNothing);

    // A second core, made while the first is alive, asks the builder for nothing and does not
    // replace the instance.
    ViewerCore second(&builder);
    EXPECT_EQ(builder.calls, order) << "a second core builds nothing";
    EXPECT_EQ(ViewerCore::GetInstance(), &core);
    // Even the converter's own name finds nothing, because the second core built no tools.
    EXPECT_EQ(second.GetTool(QString::fromLatin1(kVrkToLasToolName)), nullptr);
}

TEST(ViewerCore, GetToolFindsOnlyTheConverterByItsExactName)
{
    RecordingBuilder builder;
    ViewerCore core(&builder);
    struct Case {
        const char* name;
        bool found;
    };
    // The lookup is exact: a change of case, a trailing space, an empty name or the builder
    // method's name all miss.
    const Case cases[] = {{"Vrk to las tool", true},
                          {"vrk to las tool", false},
                          {"Vrk to las tool ", false},
                          {"", false},
                          {"FileConverterManager", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core.GetTool(QString::fromLatin1(c.name)),
                  c.found ? builder.converter.get() : nullptr);
    }
}

TEST(ViewerCore, SetPlayModeSignalsEveryCallEvenWithoutChange)
{
    // A core built without a builder is enough to test play-mode signals.
    ViewerCore core;
    QSignalSpy spy(&core, &ViewerCore::MsgPclPlayhModeChanged);
    core.SetPlayMode(PclPlayMode::kLive);
    core.SetPlayMode(PclPlayMode::kLive);
    core.SetPlayMode(PclPlayMode::kNothing);
    ASSERT_EQ(spy.count(), 3);
    // The mode is carried as an int, with kLive as 1 and kNothing as 0.
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 1);
    EXPECT_EQ(spy.at(2).at(0).toInt(), 0);
    EXPECT_EQ(core.GetPlayMode(), 0);
}

TEST(ViewerCore, DestroyingTheCoreLeavesTheManagersAliveButTheAnalysisModule)
{
    RecordingBuilder builder;
    QPointer<QObject> converter(builder.converter.get());
    // A QPointer becomes null when its QObject is deleted, which lets the test see the deletion
    // without touching freed memory.
    QPointer<QObject> analysis(builder.analysis.get());
    {
        ViewerCore core(&builder);
        EXPECT_FALSE(analysis.isNull());
    }
    // Destroying the core clears the instance pointer.
    EXPECT_EQ(ViewerCore::GetInstance(), nullptr);
    // The converter was lent, not given, so it outlives the core, while the analysis module was
    // handed over and is gone.
    EXPECT_FALSE(converter.isNull());
    EXPECT_TRUE(analysis.isNull());
}

}  // namespace
