#pragma once

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "core/ViewerCoreBuilder.h"

class AnalyzePclModule;
class FileConverterManager;

namespace quend::test {

// The application core's builder for tests: it builds only the managers a test asks for and
// leaves the others null, as the base builder does.
//   TestCoreBuilder builder;
//   builder.Add<NetworkAdapterInfoManager>().Add<DeviceManager>(300).Add<LidarProxyManager>();
//   ViewerCore core(&builder);
// Add<T>(args...) builds T, a manager or a test's subclass of one, at its manager's step. A
// step that the core hands inputs to builds T with those inputs first: the proxy manager gets
// the device manager, the live point module the proxy manager and the recorder. Make<T>(make)
// lets a test build the manager itself (make takes the step's inputs and returns a new
// object); Use<T>(object) hands the core an object the test keeps. The analysis module comes
// only by Use, since the core deletes it itself.
// What Add and Make built belongs to the builder: Release() or the destructor deletes it, the
// newest first, so managers built later (which may reach the earlier ones) go first. Keep the
// builder alive past the core. The templates are instantiated in the test, so the support
// library links the core alone, and a test links the libraries of the managers it builds.
// GUI thread.
class TestCoreBuilder : public ViewerCoreBuilder {
public:
    TestCoreBuilder() = default;
    TestCoreBuilder(const TestCoreBuilder&) = delete;
    TestCoreBuilder& operator=(const TestCoreBuilder&) = delete;
    ~TestCoreBuilder() override;

    // Settings kept under root: root/bin, or root/user when that cannot be written.
    TestCoreBuilder& Settings(const QString& root);

    template <typename T, typename... Args>
    TestCoreBuilder& Add(Args... args)
    {
        StepOf<T>().make = [this, args...](auto... inputs) {
            return Keep(new T(inputs..., args...));
        };
        return *this;
    }

    template <typename T, typename MakeFunction>
    TestCoreBuilder& Make(MakeFunction make)
    {
        StepOf<T>().make = [this, make](auto... inputs) { return Keep(make(inputs...)); };
        return *this;
    }

    template <typename T>
    TestCoreBuilder& Use(T* object)
    {
        StepOf<T>().make = [object](auto...) { return object; };
        return *this;
    }

    // The manager built at T's step, as T; null before the core asked for it or after Release().
    template <typename T>
    T* Get()
    {
        return static_cast<T*>(StepOf<T>().built);
    }
    // The same for each manager as the core knows it.
    ViewerConfig* Config() const { return m_config.built; }
    StatusBarPrinter* Printer() const { return m_printer.built; }
    PclSaver* Saver() const { return m_saver.built; }
    NetworkAdapterInfoManager* Adapters() const { return m_adapters.built; }
    TuvPlayer* Player() const { return m_player.built; }
    DeviceManager* Devices() const { return m_devices.built; }
    LidarProxyManager* Proxies() const { return m_proxies.built; }
    ComputePclModule* Live() const { return m_live.built; }
    UpdateFirmwareModule* Firmware() const { return m_firmware.built; }
    PointLoader* Loader() const { return m_loader.built; }
    LidarObjManager* Models() const { return m_models.built; }

    // Deletes the manager that Add or Make built at T's step ahead of the others, for a test
    // that needs a fresh one of a single instance class. The core keeps its dangling pointer.
    template <typename T>
    void Delete()
    {
        auto& step = StepOf<T>();
        T* object = static_cast<T*>(step.built);
        step.built = nullptr;
        for (auto it = m_owned.begin(); it != m_owned.end(); ++it) {
            if (it->first == static_cast<void*>(object)) {
                const std::function<void()> destroy = std::move(it->second);
                m_owned.erase(it);
                destroy();
                return;
            }
        }
    }

    // Deletes what Add and Make built, the newest first. The accessors give null after.
    void Release();

    ViewerConfig* MakeViewerConfig() override { return m_config.Run(); }
    StatusBarPrinter* MakeStatusBarPrinter() override { return m_printer.Run(); }
    PclSaver* MakePclSaver() override { return m_saver.Run(); }
    NetworkAdapterInfoManager* MakeNetworkAdapterInfoManager() override { return m_adapters.Run(); }
    TuvPlayer* MakeTuvPlayer() override { return m_player.Run(); }
    DeviceManager* MakeDeviceManager() override { return m_devices.Run(); }
    LidarProxyManager* MakeLidarProxyManager(DeviceManager* deviceManager) override
    {
        return m_proxies.Run(deviceManager);
    }
    ComputePclModule* MakeComputePclModule(LidarProxyManager* proxyManager,
                                           PclSaver* recorder) override
    {
        return m_live.Run(proxyManager, recorder);
    }
    QObject* MakeAnalyzePclModule() override { return m_analysis.Run(); }
    UpdateFirmwareModule* MakeUpdateFirmwareModule() override { return m_firmware.Run(); }
    PointLoader* MakePointLoader() override { return m_loader.Run(); }
    LidarObjManager* MakeLidarObjManager() override { return m_models.Run(); }
    QObject* MakeFileConverterManager() override { return m_converter.Run(); }
    WebServiceManager* MakeWebServiceManager() override { return m_notices.Run(); }
    ViewerIniter* MakeViewerIniter() override { return m_initer.Run(); }

private:
    // One of the core's build steps: how to make its manager, and what was made.
    template <typename Base, typename... Inputs>
    struct Step {
        std::function<Base*(Inputs...)> make;
        Base* built = nullptr;

        Base* Run(Inputs... inputs)
        {
            built = make ? make(inputs...) : nullptr;
            return built;
        }
    };

    template <typename T>
    T* Keep(T* object)
    {
        static_assert(!std::is_base_of_v<AnalyzePclModule, T>,
                      "the core deletes the analysis module itself: hand it over with Use");
        m_owned.emplace_back(static_cast<void*>(object), [object] { delete object; });
        return object;
    }

    // The step that builds T. The core keeps the analysis module and the converter as plain
    // objects, so those two are told apart by their own classes.
    template <typename T>
    auto& StepOf()
    {
        if constexpr (std::is_base_of_v<ViewerConfig, T>) {
            return m_config;
        } else if constexpr (std::is_base_of_v<StatusBarPrinter, T>) {
            return m_printer;
        } else if constexpr (std::is_base_of_v<PclSaver, T>) {
            return m_saver;
        } else if constexpr (std::is_base_of_v<NetworkAdapterInfoManager, T>) {
            return m_adapters;
        } else if constexpr (std::is_base_of_v<TuvPlayer, T>) {
            return m_player;
        } else if constexpr (std::is_base_of_v<DeviceManager, T>) {
            return m_devices;
        } else if constexpr (std::is_base_of_v<LidarProxyManager, T>) {
            return m_proxies;
        } else if constexpr (std::is_base_of_v<ComputePclModule, T>) {
            return m_live;
        } else if constexpr (std::is_base_of_v<AnalyzePclModule, T>) {
            return m_analysis;
        } else if constexpr (std::is_base_of_v<UpdateFirmwareModule, T>) {
            return m_firmware;
        } else if constexpr (std::is_base_of_v<PointLoader, T>) {
            return m_loader;
        } else if constexpr (std::is_base_of_v<LidarObjManager, T>) {
            return m_models;
        } else if constexpr (std::is_base_of_v<FileConverterManager, T>) {
            return m_converter;
        } else if constexpr (std::is_base_of_v<WebServiceManager, T>) {
            return m_notices;
        } else {
            static_assert(std::is_base_of_v<ViewerIniter, T>, "not a manager the core builds");
            return m_initer;
        }
    }

    Step<ViewerConfig> m_config;
    Step<StatusBarPrinter> m_printer;
    Step<PclSaver> m_saver;
    Step<NetworkAdapterInfoManager> m_adapters;
    Step<TuvPlayer> m_player;
    Step<DeviceManager> m_devices;
    Step<LidarProxyManager, DeviceManager*> m_proxies;
    Step<ComputePclModule, LidarProxyManager*, PclSaver*> m_live;
    Step<QObject> m_analysis;
    Step<UpdateFirmwareModule> m_firmware;
    Step<PointLoader> m_loader;
    Step<LidarObjManager> m_models;
    Step<QObject> m_converter;
    Step<WebServiceManager> m_notices;
    Step<ViewerIniter> m_initer;
    // What Add and Make built, oldest first, each with its deleter.
    std::vector<std::pair<void*, std::function<void()>>> m_owned;
};

}  // namespace quend::test
