/*
 * Checks device discovery over UDP. A handler started with MsgInitProbeHandle listens on a fixed
 * port, parses broadcast frames and gathers devices, keyed by a device string, into a window that
 * TakeDevices hands out and empties. The tests send frames from loopback sockets and refuse to run
 * outside an isolated network. They cover keeping the first broadcast of a device, dropping empty
 * and oversize datagrams, listening only on the selected adapter and following a new selection
 * through MsgRefreshProbeHandle, and the V1 handler taking its port from the frame.
 */
#include "devices/DeviceBroadcastHandler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QUdpSocket>

#include "NetworkIsolation.h"
#include "broadcast_frames.h"
#include "devices/DeviceV1BroadcastHandler.h"
#include "devices/NetworkAdapterInfoManager.h"

namespace {

using namespace broadcast_frames;

// A device's socket on its own loopback address.
class Sender {
public:
    // Binding to a chosen loopback address and port gives each device a distinct source that the
    // handler can record.
    Sender(const char* address, quint16 port)
    {
        EXPECT_TRUE(m_socket.bind(QHostAddress(QLatin1String(address)), port));
    }

    void Send(const Bytes& bytes, quint16 toPort)
    {
        // A datagram is sent whole or not at all, so any short count fails the test.
        ASSERT_EQ(m_socket.writeDatagram(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<qint64>(bytes.size()),
                                         QHostAddress(QHostAddress::LocalHost), toPort),
                  static_cast<qint64>(bytes.size()));
    }

private:
    QUdpSocket m_socket;
};

// Fills with zeros up to size, or cuts the frame when size is smaller.
Bytes Padded(const Bytes& frame, size_t size)
{
    Bytes out = frame;
    out.resize(size, 0x00);
    return out;
}

// Runs the event loop until the window holds count devices (generous bound) and returns it.
QMap<QString, DiscoveredDevice> Collect(BroadcastHandlerImpl& handler, int count)
{
    // Gathers across windows, since a window taken before a frame arrives is empty.
    QMap<QString, DiscoveredDevice> all;
    QElapsedTimer clock;
    clock.start();
    // Stops at count devices or after ten seconds, whichever comes first.
    while (all.size() < count && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QMap<QString, DiscoveredDevice> window;
        handler.TakeDevices(window);
        for (auto it = window.cbegin(); it != window.cend(); ++it) {
            // insert overwrites an entry with the same key, so a later window's copy replaces an
            // earlier one.
            all.insert(it.key(), it.value());
        }
    }
    return all;
}

TEST(DeviceBroadcastHandler, KeepsTheFirstBroadcastOfAWindow)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    DeviceBroadcastHandler handler(nullptr);
    handler.MsgInitProbeHandle();

    Sender first("127.0.0.2", 65002);
    Sender second("127.0.0.3", 65003);
    // The same frame comes from two addresses; the handler keeps the first, so the entry carries
    // the first sender's address and port.
    first.Send(kSdkElmet, 55000);
    second.Send(kSdkElmet, 55000);
    const QMap<QString, DiscoveredDevice> heard = Collect(handler, 1);
    ASSERT_EQ(heard.size(), 1);
    const DiscoveredDevice& d = heard.first();
    EXPECT_EQ(heard.firstKey(), QStringLiteral("QS0300000000012"));
    EXPECT_EQ(d.ip, 0x7F000002u);
    EXPECT_EQ(d.port, 65002);

    QMap<QString, DiscoveredDevice> window;
    handler.TakeDevices(window);
    EXPECT_TRUE(window.isEmpty()) << "a taken window starts empty";
}

TEST(DeviceBroadcastHandler, DropsDatagramsOfTheReadLimit)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    DeviceBroadcastHandler handler(nullptr);
    handler.MsgInitProbeHandle();

    Sender device("127.0.0.2", 65002);
    // An empty datagram, two of 1024 bytes or more, and one of 1023 bytes: only the last is kept,
    // so 1024 is where the handler starts dropping.
    device.Send({}, 55000);
    device.Send(Padded(kSdkFullCode, 1024), 55000);
    device.Send(Padded(kSdkFullCode, 4000), 55000);
    device.Send(Padded(kSdkElmet, 1023), 55000);
    const QMap<QString, DiscoveredDevice> heard = Collect(handler, 1);
    EXPECT_EQ(heard.keys(), QStringList{QStringLiteral("QS0300000000012")});
}

// Runs the event loop long enough for any datagram already sent to have been read.
QMap<QString, DiscoveredDevice> Settle(BroadcastHandlerImpl& handler)
{
    QElapsedTimer clock;
    clock.start();
    // Half a second of event processing is enough for local datagrams; anything arriving later is
    // not seen.
    while (clock.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QMap<QString, DiscoveredDevice> window;
    handler.TakeDevices(window);
    return window;
}

::testing::AssertionResult RunIp(const QStringList& args)
{
    QProcess ip;
    // Runs the ip tool with the given arguments and waits up to ten seconds.
    ip.start(QStringLiteral("ip"), args);
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit ||
        ip.exitCode() != 0) {
        // The failure message carries the command, its error output and QProcess's own error text.
        return ::testing::AssertionFailure()
               << "ip " << args.join(QLatin1Char(' ')).toStdString() << ": "
               << ip.readAllStandardError().toStdString() << ip.errorString().toStdString();
    }
    return ::testing::AssertionSuccess();
}

ListedInterface Interface(const char* name, const char* address, bool loopback)
{
    ListedInterface i;
    i.name = QLatin1String(name);
    i.address = QLatin1String(address);
    i.mask = QStringLiteral("255.255.255.0");
    i.loopback = loopback;
    return i;
}

TEST(DeviceBroadcastHandler, HearsOnlyTheSelectedAdapter)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    // A second interface, inside this test's own namespace, for the adapter chosen first.
    ASSERT_TRUE(RunIp({"link", "add", "q0", "type", "veth", "peer", "name", "q1"}));
    ASSERT_TRUE(RunIp({"address", "add", "10.9.9.1/24", "dev", "q0"}));
    // The adapter list is fixed by the lambda: loopback, q0, and gone0, whose address no interface
    // holds.
    NetworkAdapterInfoManager adapters(NetworkAdapterSource(
        [] {
            return std::vector<ListedInterface>{Interface("lo", "127.0.0.1", true),
                                                Interface("q0", "10.9.9.1", false),
                                                Interface("gone0", "10.7.7.7", false)};
        },
        QStringLiteral("/nonexistent")));
    // The manager starts on q0, at index 1.
    ASSERT_EQ(adapters.GetSelectedIndex(), 1);

    DeviceBroadcastHandler handler(&adapters);
    handler.MsgInitProbeHandle();
    Sender device("127.0.0.2", 65002);
    device.Send(kSdkElmet, 55000);
    // The device sends over loopback, so a handler bound to q0's address must hear nothing.
    EXPECT_TRUE(Settle(handler).isEmpty()) << "heard on loopback while q0 is selected";

    // No interface holds this adapter's address, so the listener cannot bind.
    ASSERT_EQ(adapters.SelectAdapter(2), 1);
    // Refresh rebinds the listener to the newly selected adapter.
    handler.MsgRefreshProbeHandle();
    device.Send(kSdkElmet, 55000);
    EXPECT_TRUE(Settle(handler).isEmpty()) << "heard while unbound";

    // Selecting loopback, at index 0, lets the same frame through.
    ASSERT_EQ(adapters.SelectAdapter(0), 1);
    handler.MsgRefreshProbeHandle();
    device.Send(kSdkElmet, 55000);
    EXPECT_EQ(Collect(handler, 1).keys(), QStringList{QStringLiteral("QS0300000000012")});
}

TEST(DeviceV1BroadcastHandler, TakesThePortFromTheBroadcast)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    DeviceV1BroadcastHandler handler(nullptr);
    handler.MsgInitProbeHandle();

    Sender device("127.0.0.4", 65010);
    // The V1 handler listens on 50000 and must ignore the non-V1 frame sent there.
    device.Send(kSdkElmet, 50000);
    device.Send(kV1Arkel, 50000);
    const QMap<QString, DiscoveredDevice> heard = Collect(handler, 1);
    ASSERT_EQ(heard.keys(), QStringList{QStringLiteral("QV0100000000034")});
    EXPECT_EQ(heard.first().ip, 0x7F000004u);
    // The port comes from the frame's contents, not from the sender's own 65010.
    EXPECT_EQ(heard.first().port, 65000);
    EXPECT_EQ(heard.first().protocol, 1);
}

}  // namespace
