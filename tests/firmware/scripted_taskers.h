#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include <QMap>
#include <QString>
#include <QStringList>

#include "firmware/UpdateTasker.h"
#include "firmware/UpdateTaskerFactory.h"

// What a test sees of one scripted state machine; it outlives the state machine, which is
// deleted in its worker thread.
struct TaskerScript {
    std::atomic<int> starts{0};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> sleeping{false};
    std::atomic<bool> sleepAborted{false};
    int sleepMs = 0;            // a start sleeps that long (set before the start)
    bool childMachine = false;  // the state machine of the sensors behind a hub
    QStringList behindHub;      // its hub's sensors
    std::mutex mutex;           // guards paths
    QMap<int, QString> paths;
};

// A state machine whose start only counts, optionally sleeps in an abortable wait, and then
// stays busy until the test finishes it with a final percent.
class ScriptedTasker : public UpdateTasker {
public:
    ScriptedTasker(const QString& code, std::shared_ptr<TaskerScript> script)
        : UpdateTasker(code), m_script(std::move(script))
    {
    }
    ~ScriptedTasker() override { m_script->destroyed = true; }

    void SetFirmware(const QMap<int, QString>& paths) override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        if (!m_busy) {
            m_script->paths = paths;
        }
    }
    void SetChildList(const QStringList& codes) override
    {
        if (m_busy) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_childMutex);
        m_children.clear();
        for (const QString& code : codes) {
            if (m_script->behindHub.contains(code)) {
                m_children.insert(code, 0);
            }
        }
    }
    void GetProgress(QMap<QString, int>& progress) override
    {
        std::lock_guard<std::mutex> lock(m_childMutex);
        progress = m_children;
    }
    void MsgStartUpdateHandle() override
    {
        if (m_busy) {
            return;
        }
        if (m_script->childMachine) {
            std::lock_guard<std::mutex> lock(m_childMutex);
            if (m_children.isEmpty()) {
                return;
            }
        }
        m_busy = true;
        m_percent = 0;
        ++m_script->starts;
        if (m_script->sleepMs > 0) {
            m_script->sleeping = true;
            m_script->sleepAborted = !Sleep(m_script->sleepMs);
            m_script->sleeping = false;
        }
    }

    // Test thread: the running upgrade reports percent; a final code ends it.
    void Report(int percent)
    {
        {
            std::lock_guard<std::mutex> lock(m_childMutex);
            for (auto it = m_children.begin(); it != m_children.end(); ++it) {
                it.value() = percent;
            }
        }
        m_percent = percent;
        if (percent < 0 || percent >= 100) {
            m_busy = false;
        }
    }

private:
    std::shared_ptr<TaskerScript> m_script;
    std::mutex m_childMutex;  // guards m_children
    QMap<QString, int> m_children;
};

// Lists the devices a test names and makes scripted state machines, one script per code (the
// sub-sensor state machine of a hub under "<hub>/sub").
class ScriptedFactory : public UpdateTaskerFactory {
public:
    QMap<QString, int> devices;
    QMap<QString, QStringList> behindHub;
    std::map<QString, std::shared_ptr<TaskerScript>> scripts;
    std::map<QString, ScriptedTasker*> taskers;  // valid while their handler lives

    std::shared_ptr<TaskerScript> Script(const QString& key)
    {
        auto& script = scripts[key];
        if (!script) {
            script = std::make_shared<TaskerScript>();
        }
        return script;
    }

    void GetConnectedDevices(QMap<QString, int>& types) const override { types = devices; }
    UpdateTasker* CreateV1LidarTasker(const QString& code) override { return Make(code, code); }
    UpdateTasker* CreateSdkLidarTasker(const QString& code) override { return Make(code, code); }
    UpdateTasker* CreateV1HubTasker(const QString& code) override { return Make(code, code); }
    UpdateTasker* CreateV1SubLidarTasker(const QString& hubCode) override
    {
        const auto script = Script(hubCode + "/sub");
        script->childMachine = true;
        script->behindHub = behindHub.value(hubCode);
        return Make(hubCode, hubCode + "/sub");
    }

private:
    UpdateTasker* Make(const QString& code, const QString& key)
    {
        auto* tasker = new ScriptedTasker(code, Script(key));
        taskers[key] = tasker;
        return tasker;
    }
};
