/*
 * Owns the simulated devices of one run, each on a QThread of its own. Add checks the
 * configuration and the network, creates the device, moves it to a new thread and blocks until
 * Open has run there. Stop blocks on Close the same way, then quits and deletes the thread, while
 * the thread's finished signal hands the device to deleteLater. Entries are kept only for devices
 * whose Open succeeded.
 */
#include "DevSim.h"

#include <QNetworkInterface>
#include <QThread>

namespace devsim {

DevSim::DevSim() = default;

DevSim::~DevSim()
{
    // Each device is stopped in turn, so the destructor returns only after every device thread has
    // ended.
    for (Entry& entry : m_entries) {
        Stop(entry);
    }
}

void DevSim::SetEventSink(SimDevice::EventSink sink)
{
    m_sink = std::move(sink);
}

bool DevSim::NetworkIsIsolated()
{
    // An interface counts by its type alone, so a non-loopback interface that is down still makes
    // the check fail.
    for (const QNetworkInterface& itf : QNetworkInterface::allInterfaces()) {
        if (itf.type() != QNetworkInterface::Loopback) {
            return false;
        }
    }
    return true;
}

SimDevice* DevSim::Add(const DeviceConfig& config)
{
    m_lastError = CheckConfig(config);
    if (!m_lastError.isEmpty()) {
        return nullptr;
    }
    if (!NetworkIsIsolated()) {
        m_lastError = QStringLiteral(
            "other network interfaces than loopback are visible: run in a private network "
            "namespace (scripts/isolated)");
        return nullptr;
    }
    for (const Entry& entry : m_entries) {
        const DeviceConfig& other = entry.device->Config();
        // A new device is refused if either its code or its address matches a running one exactly.
        if (other.code == config.code || other.address == config.address) {
            m_lastError = QStringLiteral("%1: code or address already simulated").arg(config.code);
            return nullptr;
        }
    }
    Entry entry;
    entry.device = new SimDevice(config, m_sink);
    entry.thread = new QThread();
    entry.thread->setObjectName(QStringLiteral("devsim ") + config.code);
    entry.device->moveToThread(entry.thread);
    // Connected before start, so the device is deleted in its own thread when that thread
    // finishes; DevSim never deletes the device itself.
    QObject::connect(entry.thread, &QThread::finished, entry.device, &QObject::deleteLater);
    entry.thread->start();
    bool opened = false;
    // Open runs on the device thread while this thread waits for its result. Calling this from the
    // device's own thread would deadlock.
    QMetaObject::invokeMethod(entry.device, "Open", Qt::BlockingQueuedConnection,
                              Q_RETURN_ARG(bool, opened));
    if (!opened) {
        m_lastError = QStringLiteral("%1: cannot bind its sockets at %2")
                          .arg(config.code, config.address.toString());
        // The failed entry is not in m_entries yet, so it is stopped here, or its thread would
        // outlive the DevSim.
        Stop(entry);
        return nullptr;
    }
    m_entries.push_back(entry);
    return entry.device;
}

SimDevice* DevSim::Find(const QString& code) const
{
    for (const Entry& entry : m_entries) {
        if (entry.device->Code() == code) {
            return entry.device;
        }
    }
    return nullptr;
}

std::vector<SimDevice*> DevSim::Devices() const
{
    std::vector<SimDevice*> devices;
    for (const Entry& entry : m_entries) {
        devices.push_back(entry.device);
    }
    return devices;
}

void DevSim::Stop(Entry& entry)
{
    // Close must run on the device thread, where the timers and sockets live, before the thread is
    // told to quit.
    QMetaObject::invokeMethod(entry.device, "Close", Qt::BlockingQueuedConnection);
    entry.thread->quit();
    entry.thread->wait();
    delete entry.thread;
    entry.thread = nullptr;
    entry.device = nullptr;
}

}  // namespace devsim
