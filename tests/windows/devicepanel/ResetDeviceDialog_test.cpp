/*
 * Checks the reset dialog's static label and default-address rules from a case table. It then runs
 * the dialog against simulated devices and a forger listening on the request group. The forger
 * reads the dialog's search request to learn its sequence number and answers with hand-made Ack
 * frames, one cut short and one whole, so the test can see which replies become rows. Ticking rows
 * and pressing reset moves the answering devices to the right list with their default addresses. A
 * second search empties both lists before filling them again.
 */
#include "windows/devicepanel/ResetDeviceDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include <QCheckBox>
#include <QListWidget>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QUdpSocket>

#include "devices/device_types.h"
#include "devsim_wire.h"
#include "panel_fixture.h"

namespace quend::test {
namespace {

// An Arkel's address depends on its code's last character. Codes ending in 1, 2 and 3 give three
// different addresses, while 4, or a seven-character code, gives none. Ivrel, Hesta and type 200
// get no label, and their address is not checked.
TEST(ResetDeviceDialogRules, LabelsAndDefaultAddresses)
{
    struct Case {
        int type;
        const char* code;
        const char* label;
        const char* address;
    };
    const Case cases[] = {
        {DeviceType::kHub, "QH0004000000111", "HUB", "192.168.1.3"},
        {DeviceType::kArkel, "QD1002000000111", "ARKEL", "192.168.1.11"},
        {DeviceType::kArkel, "QD1002000000112", "ARKEL", "192.168.1.81"},
        {DeviceType::kArkel, "QD1002000000113", "ARKEL", "192.168.1.151"},
        {DeviceType::kArkel, "QD1002000000114", "ARKEL", ""},
        {DeviceType::kArkel, "QD10020", "ARKEL", ""},
        {DeviceType::kFasta, "QD2002000000231", "FASTA", "192.168.1.123"},
        {DeviceType::kElmet, "QD3002000000111", "ELMET", "192.168.1.111"},
        {DeviceType::kBrenno, "QD6002000000451", "BRENNO", "192.168.1.145"},
        {DeviceType::kGorva, "QD7002000000991", "GORVA", "192.168.1.199"},
        {DeviceType::kIvrel, "QH4002000000111", "", nullptr},
        {DeviceType::kHesta, "QD5002000000111", "", nullptr},
        {200, "QD5002000000111", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ResetDeviceDialog::DeviceLabel(c.type).toStdString(), c.label);
        if (c.address != nullptr) {
            EXPECT_EQ(
                ResetDeviceDialog::DefaultAddress(c.type, QLatin1String(c.code)).toStdString(),
                c.address);
        }
    }
}

// Sees the dialog's requests on the request group and answers them as a device would not: with
// replies the test forges.
class Forger {
public:
    bool Open()
    {
        // ShareAddress and ReuseAddressHint let this socket bind a port that other sockets in the
        // process also use. Joining the group makes the dialog's multicast requests arrive here.
        return m_socket.bind(QHostAddress::AnyIPv4, 54000,
                             QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint) &&
               m_socket.joinMulticastGroup(QHostAddress(QStringLiteral("224.0.2.20")));
    }
    // The sequence number of the next search request seen.
    std::optional<uint16_t> NextSearch()
    {
        // Drains every pending datagram on each poll and keeps the last matching one. It returns
        // nullopt if WaitFor ends without a match.
        std::optional<uint16_t> seq;
        WaitFor([&] {
            while (m_socket.hasPendingDatagrams()) {
                const QByteArray d = m_socket.receiveDatagram().data();
                // Command frame (type 0) of the general set, id 0xE0.
                if (d.size() >= 13 && d[4] == 0 && d[9] == 0 && uint8_t(d[10]) == 0xE0) {
                    // The sequence is little-endian in bytes 5 and 6: bytes 0x34, 0x12 give
                    // 0x1234.
                    seq = uint16_t(uint8_t(d[5]) | (uint8_t(d[6]) << 8));
                }
            }
            return seq.has_value();
        });
        return seq;
    }
    void Reply(uint16_t seq, const std::vector<uint8_t>& data)
    {
        // An Ack carrying the request's sequence and the same set and id, sent to the reply group
        // on port 54000 as a device's answer would be.
        const std::vector<uint8_t> frame = devsim::EncodeSdkFrame(
            devsim::SdkFrameType::Ack, seq, 0x00, 0xE0, data.data(), data.size());
        m_socket.writeDatagram(reinterpret_cast<const char*>(frame.data()), frame.size(),
                               QHostAddress(QStringLiteral("224.0.2.30")), 54000);
    }

private:
    QUdpSocket m_socket;
};

// A row carries either a check box widget or plain item text; both are read into the same list.
QStringList Texts(QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        auto* box = qobject_cast<QCheckBox*>(list->itemWidget(list->item(i)));
        texts.push_back(box != nullptr ? box->text() : list->item(i)->text());
    }
    return texts;
}

class ResetDeviceDialogTest : public PanelTestBase {};

TEST_F(ResetDeviceDialogTest, SearchListsTheDevicesAndResetMovesThemWithTheirAddresses)
{
    devsim::DeviceConfig hub = devsim::MakeHubConfig(DeviceType::kHub, 4, {});
    devsim::DeviceConfig arkel = devsim::MakeSensorConfig(DeviceType::kArkel, 2);
    arkel.code = QStringLiteral("QD1002000000112");
    devsim::DeviceConfig brenno = devsim::MakeSensorConfig(DeviceType::kBrenno, 3);
    brenno.code = QStringLiteral("QD6003000000231");
    devsim::DeviceConfig hesta = devsim::MakeSensorConfig(DeviceType::kHesta, 5);
    // Arkel and Brenno get codes whose default addresses the expectations below name. The Hesta
    // sensor has no label and so gets no row.
    devsim::SimDevice* devices[] = {Start(hub), Start(arkel), Start(brenno), Start(hesta)};
    for (devsim::SimDevice* device : devices) {
        ASSERT_NE(device, nullptr);
    }
    Forger forger;
    ASSERT_TRUE(forger.Open());

    // A search collects for seconds, and the link keeps its search and reset records as long,
    // so that replies the loaded machine delivers late still count; the default link drops a
    // reply that comes after three ticks.
    SdkLinkTiming timing;
    timing.commandTicks = 40;
    ResetDeviceDialog dialog(3000, timing);
    auto* left = dialog.findChild<QListWidget*>(QStringLiteral("listWidget_unreset_devices"));
    auto* right = dialog.findChild<QListWidget*>(QStringLiteral("listWidget_reset_devices"));
    ASSERT_TRUE(left && right);
    dialog.findChild<QPushButton*>(QStringLiteral("pushButton_search"))->click();

    // A reply cut after the first bytes of its code must not be read past its end; a whole
    // forged reply shows that forged replies do reach the dialog.
    const std::optional<uint16_t> seq = forger.NextSearch();
    ASSERT_TRUE(seq.has_value());
    // Status byte 0 followed by only five code characters.
    forger.Reply(*seq, {0x00, 'S', 'H', 'O', 'R', 'T'});
    std::vector<uint8_t> whole = {0x00};
    const char* const code = "QF6009000000451";
    whole.insert(whole.end(), code, code + std::strlen(code));
    // The whole reply is a status byte, then the 15-character code zero-padded to a 16-byte field,
    // then the type byte.
    whole.resize(1 + 16, 0);
    whole.push_back(DeviceType::kBrenno);
    forger.Reply(*seq, whole);

    // Each row reads code, two spaces, label, in code order. The forged Brenno appears although no
    // device stands behind it.
    const QStringList found = {"QD1002000000112  ARKEL", "QD6003000000231  BRENNO",
                               "QF6009000000451  BRENNO", "QH0004000000111  HUB"};
    ASSERT_TRUE(WaitFor([&] { return left->count() == found.size(); }))
        << Texts(left).join(", ").toStdString();
    EXPECT_EQ(Texts(left), found) << "no row for the Hesta sensor or the short reply";

    // Rows 0, 1 and 3 are Arkel, Brenno and the hub; the forged row 2 stays unticked.
    for (int row : {0, 1, 3}) {
        qobject_cast<QCheckBox*>(left->itemWidget(left->item(row)))->setChecked(true);
    }
    dialog.findChild<QPushButton*>(QStringLiteral("pushButton_reset"))->click();
    ASSERT_TRUE(WaitFor([&] { return right->count() == 3; }))
        << Texts(right).join(", ").toStdString();
    QStringList moved = Texts(right);
    moved.sort();
    // Each moved row gains its default address. The right list's order is not relied on, hence the
    // sort.
    EXPECT_EQ(moved, QStringList({"QD1002000000112  ARKEL 192.168.1.81",
                                  "QD6003000000231  BRENNO 192.168.1.123",
                                  "QH0004000000111  HUB 192.168.1.3"}));
    EXPECT_EQ(Texts(left), QStringList({"QF6009000000451  BRENNO"}));
    // Only ticked devices are reset: the hub once, Hesta never.
    EXPECT_EQ(devices[0]->Settings().resets, 1);
    EXPECT_EQ(devices[3]->Settings().resets, 0);

    // A new search starts over.
    dialog.findChild<QPushButton*>(QStringLiteral("pushButton_search"))->click();
    // A new search clears both lists at once. The refill has three rows because no forged reply is
    // sent this time.
    EXPECT_EQ(left->count() + right->count(), 0);
    ASSERT_TRUE(WaitFor([&] { return left->count() == 3; }));
    EXPECT_TRUE(answerer.messages.empty());
}

}  // namespace
}  // namespace quend::test
