/*
 * Checks which adapters NetworkAdapterInfoManager lists and which it selects by default. It builds
 * each fake machine from a listing callback and a fake sysfs tree. FakeSysfs makes
 * class/net/<name>, with an optional wireless entry and a device link into a bus-shaped path.
 * Listed turns the same entries into ListedInterface records. FakeMachine shares one adapter
 * vector with the source's callback, so Set changes what the next scan reads. The cases pin the
 * default rule: a wired PCI or virtio adapter is preferred, the last one wins, and loopback is
 * chosen only when nothing else is listed.
 */
#include "devices/NetworkAdapterInfoManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "NetworkIsolation.h"

namespace {

// None makes no device link, as for loopback.
enum class Bus { None, Pci, Usb, Virtio, Platform };

struct FakeAdapter {
    const char* name;
    const char* address;
    const char* mask;
    Bus bus;
    const char* wirelessEntry;  // "wireless", "phy80211" or null
};

// A sysfs tree in a temporary folder: class/net/<name>/device links into devices/ the way the
// kernel lays out each bus.
class FakeSysfs {
public:
    FakeSysfs() { EXPECT_TRUE(m_dir.isValid()); }

    QString NetRoot() const { return m_dir.filePath(QStringLiteral("class/net")); }

    // An adapter whose folder exists is skipped, so a later Set keeps the earlier layout for that
    // name. A name dropped from the list stays in the tree but is no longer listed.
    void Add(const FakeAdapter& a)
    {
        const QString netDir = NetRoot() + QLatin1Char('/') + QLatin1String(a.name);
        if (QDir(netDir).exists()) {
            return;
        }
        ASSERT_TRUE(QDir().mkpath(netDir));
        // A wireless entry is a subfolder, either wireless or phy80211, which the phy80211 case
        // relies on.
        if (a.wirelessEntry != nullptr) {
            ASSERT_TRUE(QDir(netDir).mkpath(QLatin1String(a.wirelessEntry)));
        }
        const char* device = nullptr;
        switch (a.bus) {
            // No bus means no device link at all.
            case Bus::None:
                return;
            case Bus::Pci:
                device = "devices/pci0000:00/0000:00:1c.0/0000:02:00.0";
                break;
            case Bus::Usb:
                device = "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0";
                break;
            case Bus::Virtio:
                device = "devices/pci0000:00/0000:00:03.0/virtio2";
                break;
            case Bus::Platform:
                device = "devices/platform/soc/30be0000.ethernet";
                break;
        }
        // The name is appended so that two adapters on one bus get different targets, e.g.
        // .../0000:02:00.0_eth0 and .../0000:02:00.0_eth1.
        const QString target =
            m_dir.filePath(QLatin1String(device)) + QLatin1Char('_') + QLatin1String(a.name);
        ASSERT_TRUE(QDir().mkpath(target));
        // On a Unix file system QFile::link makes a symbolic link, which is how class/net points
        // into devices.
        ASSERT_TRUE(QFile::link(target, netDir + QStringLiteral("/device")));
    }

private:
    QTemporaryDir m_dir;
};

std::vector<ListedInterface> Listed(const std::vector<FakeAdapter>& adapters)
{
    std::vector<ListedInterface> listed;
    for (const FakeAdapter& a : adapters) {
        ListedInterface i;
        i.name = QLatin1String(a.name);
        i.description = i.name;
        i.address = QLatin1String(a.address);
        i.mask = QLatin1String(a.mask);
        // Loopback is marked by the name lo alone.
        i.loopback = i.name == QLatin1String("lo");
        listed.push_back(i);
    }
    return listed;
}

// The manager over a fake machine whose adapters the test may change between scans.
struct FakeMachine {
    FakeSysfs sysfs;
    // Shared so that the callback from Source reads the same vector that Set later changes.
    std::shared_ptr<std::vector<FakeAdapter>> adapters =
        std::make_shared<std::vector<FakeAdapter>>();

    explicit FakeMachine(const std::vector<FakeAdapter>& initial) { Set(initial); }

    void Set(const std::vector<FakeAdapter>& list)
    {
        *adapters = list;
        for (const FakeAdapter& a : list) {
            sysfs.Add(a);
        }
    }

    NetworkAdapterSource Source() const
    {
        // The callback holds its own share of the vector, not this, so it stays valid wherever the
        // machine lives.
        auto shared = adapters;
        return NetworkAdapterSource([shared] { return Listed(*shared); }, sysfs.NetRoot());
    }
};

std::vector<std::string> Names(const std::vector<AdapterAddress>& adapters)
{
    std::vector<std::string> names;
    for (const AdapterAddress& a : adapters) {
        names.push_back(a.connectionName.toStdString());
    }
    return names;
}

const char* const kMask24 = "255.255.255.0";

TEST(NetworkAdapterInfoManager, DefaultAdapter)
{
    struct Case {
        const char* why;
        std::vector<FakeAdapter> adapters;
        std::vector<std::string> listed;
        int selected;
    };
    // For example, eth0 and eth1 are both wired PCI, so the later one, index 1, is chosen, while
    // usb0 and end0 have none, so the first, index 0, is chosen.
    const Case kCases[] = {
        {"a wired PCI adapter before a wireless one is chosen",
         {{"eth0", "192.168.1.50", kMask24, Bus::Pci, nullptr},
          {"wlan0", "10.0.0.5", kMask24, Bus::Pci, "wireless"}},
         {"eth0", "wlan0"},
         0},
        {"of two wired PCI adapters the later",
         {{"eth0", "192.168.1.50", kMask24, Bus::Pci, nullptr},
          {"eth1", "192.168.2.50", kMask24, Bus::Pci, nullptr}},
         {"eth0", "eth1"},
         1},
        {"USB and wireless only: the first",
         {{"usb0", "192.168.1.50", kMask24, Bus::Usb, nullptr},
          {"wlan0", "10.0.0.5", kMask24, Bus::Pci, "wireless"}},
         {"usb0", "wlan0"},
         0},
        {"a wireless adapter shown only by phy80211 is still wireless",
         {{"usb0", "192.168.1.50", kMask24, Bus::Usb, nullptr},
          {"wlp2s0", "10.0.0.5", kMask24, Bus::Pci, "phy80211"}},
         {"usb0", "wlp2s0"},
         0},
        {"a virtio adapter sits on PCI",
         {{"wlan0", "10.0.0.5", kMask24, Bus::Pci, "wireless"},
          {"ens3", "192.168.1.50", kMask24, Bus::Virtio, nullptr}},
         {"wlan0", "ens3"},
         1},
        {"a system-on-chip adapter is not PCI",
         {{"usb0", "192.168.1.50", kMask24, Bus::Usb, nullptr},
          {"end0", "192.168.2.50", kMask24, Bus::Platform, nullptr}},
         {"usb0", "end0"},
         0},
        {"loopback listed first is passed over",
         {{"lo", "127.0.0.1", "255.0.0.0", Bus::None, nullptr},
          {"usb0", "192.168.1.50", kMask24, Bus::Usb, nullptr}},
         {"lo", "usb0"},
         1},
        {"a wired PCI adapter wins over loopback after it",
         {{"eth0", "192.168.1.50", kMask24, Bus::Pci, nullptr},
          {"lo", "127.0.0.1", "255.0.0.0", Bus::None, nullptr}},
         {"eth0", "lo"},
         0},
        {"loopback alone is all there is",
         {{"lo", "127.0.0.1", "255.0.0.0", Bus::None, nullptr}},
         {"lo"},
         0},
        {"an adapter without an IPv4 address is not listed",
         {{"eth0", "0.0.0.0", "0.0.0.0", Bus::Pci, nullptr},
          {"usb0", "10.1.1.1", kMask24, Bus::Usb, nullptr},
          {"eth1", "", "", Bus::Pci, nullptr}},
         {"usb0"},
         0},
        {"no adapter at all", {}, {}, 0},
    };
    // Each case gets a fresh machine in its own temporary folder.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        FakeMachine machine(c.adapters);
        NetworkAdapterInfoManager manager(machine.Source());
        EXPECT_EQ(Names(manager.GetAdapters()), c.listed);
        EXPECT_EQ(manager.GetSelectedIndex(), c.selected);
    }
}

TEST(NetworkAdapterInfoManager, SelectedRecord)
{
    FakeMachine machine({{"eth0", "192.168.1.50", kMask24, Bus::Pci, nullptr},
                         {"wlan0", "10.0.0.5", "255.255.0.0", Bus::Pci, "wireless"}});
    NetworkAdapterInfoManager manager(machine.Source());

    AdapterAddress selected;
    ASSERT_EQ(manager.GetSelectedAdapter(selected), 1);
    EXPECT_EQ(selected.address, QStringLiteral("192.168.1.50"));
    EXPECT_EQ(selected.mask, 0xFFFFFF00u);
    EXPECT_EQ(selected.connectionName, QStringLiteral("eth0"));

    ASSERT_EQ(manager.SelectAdapter(1), 1);
    ASSERT_EQ(manager.GetSelectedAdapter(selected), 1);
    EXPECT_EQ(selected.address, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(selected.mask, 0xFFFF0000u);

    // Both an index past the end and a negative one give -1 and keep the selection at 1.
    for (int outside : {2, -1}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(manager.SelectAdapter(outside), -1);
        EXPECT_EQ(manager.GetSelectedIndex(), 1);
    }
}

TEST(NetworkAdapterInfoManager, NoAdapterLeavesTheRecordAlone)
{
    FakeMachine machine({});
    NetworkAdapterInfoManager manager(machine.Source());
    // On failure the record keeps all three of its earlier values.
    AdapterAddress record{QStringLiteral("1.2.3.4"), 7, QStringLiteral("kept")};
    EXPECT_EQ(manager.GetSelectedAdapter(record), -1);
    EXPECT_EQ(record.address, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(record.mask, 7u);
    EXPECT_EQ(record.connectionName, QStringLiteral("kept"));
    EXPECT_EQ(manager.SelectAdapter(0), -1);
}

TEST(NetworkAdapterInfoManager, RescanReadsTheAdaptersAgain)
{
    FakeMachine machine({{"usb0", "192.168.1.50", kMask24, Bus::Usb, nullptr}});
    NetworkAdapterInfoManager manager(machine.Source());
    // The manager read the adapters at construction, so this change shows only after Rescan.
    machine.Set({{"usb0", "192.168.1.50", kMask24, Bus::Usb, nullptr},
                 {"eth0", "192.168.2.50", kMask24, Bus::Pci, nullptr},
                 {"wlan0", "10.0.0.5", kMask24, Bus::Pci, "wireless"}});
    EXPECT_EQ(Names(manager.GetAdapters()), std::vector<std::string>{"usb0"});

    ASSERT_EQ(manager.SelectAdapter(0), 1);
    manager.Rescan();
    EXPECT_EQ(Names(manager.GetAdapters()), (std::vector<std::string>{"usb0", "eth0", "wlan0"}));
    // Index 1 is eth0, the wired PCI adapter the default rule picks, although index 0 was selected
    // before the rescan.
    EXPECT_EQ(manager.GetSelectedIndex(), 1);

    // A selection past the end of a shorter list is not kept through a rescan.
    ASSERT_EQ(manager.SelectAdapter(2), 1);
    machine.Set({{"usb0", "192.168.1.50", kMask24, Bus::Usb, nullptr}});
    manager.Rescan();
    AdapterAddress selected;
    // With one adapter left, the selection falls to usb0.
    ASSERT_EQ(manager.GetSelectedAdapter(selected), 1);
    EXPECT_EQ(selected.connectionName, QStringLiteral("usb0"));
}

TEST(NetworkAdapterInfoManager, ListsTheMachinesLoopback)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    // Built without a source, it reads the real machine, which under isolation lists only lo.
    NetworkAdapterInfoManager manager;
    const std::vector<AdapterAddress> adapters = manager.GetAdapters();
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(adapters[0].mask, 0xFF000000u);
    EXPECT_EQ(adapters[0].connectionName, QStringLiteral("lo"));
    EXPECT_EQ(manager.GetSelectedIndex(), 0);
}

}  // namespace
