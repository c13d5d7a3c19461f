#pragma once

#include <cstdint>

#include <QString>

// One network adapter of the PC. The selected one is discovery's listening adapter and the
// device manager's subnet reference.
struct AdapterAddress {
    QString address;         // first IPv4 address, dotted
    uint32_t mask = 0;       // its subnet mask, first octet in the most significant byte
    QString connectionName;  // on Linux the interface name
};
