#pragma once

#include <vector>

#include <QMutex>
#include <QObject>

#include "devices/adapter_address.h"
#include "platform/NetworkAdapterSource.h"

// Lists the PC's network adapters that have an IPv4 address and keeps one of them selected:
// the adapter that faces the sensors. GUI thread, except GetSelectedAdapter, which the
// discovery listeners also call from their thread when they rebind; every operation takes the
// one lock, so a rescan in the GUI thread never tears a record read there.
class NetworkAdapterInfoManager : public QObject {
    Q_OBJECT

public:
    // Scans at once. source describes the machine's adapters (the real ones by default).
    explicit NetworkAdapterInfoManager(NetworkAdapterSource source = NetworkAdapterSource());

    // Fills the list and selects the default adapter: the last wired PCI one; without one the
    // selection stays where it was, moved past a loopback adapter when another is listed.
    void ScanAdapters();
    // Empties the list, selects index 0 and scans again.
    void Rescan();

    std::vector<AdapterAddress> GetAdapters() const;
    // 1 with the selected adapter copied to out; -1, out unchanged, when the list is empty.
    int GetSelectedAdapter(AdapterAddress& out) const;
    // 1; -1 with the selection kept when index is outside 0 to count - 1.
    int SelectAdapter(int index);
    int GetSelectedIndex() const;

private:
    void ScanLocked();

    const NetworkAdapterSource m_source;

    // Guards m_adapters and m_selected.
    mutable QMutex m_mutex;
    std::vector<AdapterAddress> m_adapters;
    int m_selected = 0;
};
