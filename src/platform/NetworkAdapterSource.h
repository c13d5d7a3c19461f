#pragma once

#include <functional>
#include <vector>

#include <QString>

// What the machine reports about one network interface, as the adapter list needs it.
struct PlatformAdapter {
    QString name;         // the interface name ("eth0"); it doubles as the connection name
    QString description;  // the human-readable name, for the log
    // The first IPv4 address and its mask, dotted; "0.0.0.0" when the interface has none,
    // which is how the adapter list knows to leave it out.
    QString address;
    QString mask;
    bool loopback = false;
    bool pci = false;       // the interface's device sits on a PCI bus (not behind USB)
    bool wireless = false;  // the interface is an 802.11 one
};

// An interface as the lister gives it, before its device is looked up in sysfs.
struct ListedInterface {
    QString name;
    QString description;
    QString address;  // first IPv4 address, "0.0.0.0" when none
    QString mask;
    bool loopback = false;
};

// Lists the machine's network adapters in the order the system numbers them, and tells wired
// PCI adapters from the others by their device in sysfs. Both the lister and the sysfs folder
// can be replaced, so tests can describe any set of adapters. Stateless apart from those two;
// List may be called from any thread.
class NetworkAdapterSource {
public:
    using Lister = std::function<std::vector<ListedInterface>()>;

    // An empty lister reads the machine's interfaces (QNetworkInterface).
    explicit NetworkAdapterSource(Lister lister = {},
                                  QString sysfsNetRoot = QStringLiteral("/sys/class/net"));

    std::vector<PlatformAdapter> List() const;

    // The machine's interfaces, as the default lister gives them.
    static std::vector<ListedInterface> ListSystemInterfaces();

private:
    bool IsPci(const QString& name) const;
    bool IsWireless(const QString& name) const;

    Lister m_lister;
    QString m_sysfsNetRoot;
};
