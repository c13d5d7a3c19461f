#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "SimDevice.h"
#include "devsim_config.h"

class QThread;

namespace devsim {

// Runs a set of simulated devices on loopback, each in a thread of its own, for tests,
// benchmarks and the quend-devsim program. Use it from one thread (the one that made it); the
// SimDevice objects it hands out may be driven from any thread. The destructor stops every
// device and waits for its thread.
//
//   devsim::DevSim sim;
//   devsim::DeviceConfig config = devsim::MakeSensorConfig(3, 2);  // Elmet at 127.0.0.2
//   config.dataType = 2;
//   devsim::SimDevice* elmet = sim.Add(config);  // broadcasting from 127.0.0.2:65000
//   elmet->AddFault({devsim::FaultKind::Silence, 0, 3});  // heartbeats go unanswered
class DevSim {
public:
    DevSim();
    ~DevSim();
    DevSim(const DevSim&) = delete;
    DevSim& operator=(const DevSim&) = delete;

    // Called from the devices' threads with lines such as "QD1002000000111: sampling started";
    // set it before adding devices.
    void SetEventSink(SimDevice::EventSink sink);

    // Starts a device and returns once its sockets are bound and its first broadcast is out.
    // Null (with the reason in LastError) when the configuration is invalid, its code or
    // address is taken, a socket cannot be bound, or this process can reach other interfaces
    // than the loopback one: simulated devices broadcast, and only a private network namespace
    // (scripts/isolated) keeps that on the machine.
    SimDevice* Add(const DeviceConfig& config);
    SimDevice* Find(const QString& code) const;
    std::vector<SimDevice*> Devices() const;
    QString LastError() const { return m_lastError; }

    // True when every network interface this process sees is a loopback one.
    static bool NetworkIsIsolated();

private:
    struct Entry {
        QThread* thread = nullptr;
        SimDevice* device = nullptr;
    };
    void Stop(Entry& entry);

    SimDevice::EventSink m_sink;
    std::vector<Entry> m_entries;
    QString m_lastError;
};

}  // namespace devsim
