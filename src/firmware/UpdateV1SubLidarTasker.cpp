/*
 * Drives a hub through upgrading its child sensors as a chain of states: build the combined
 * package, ask the hub to take the children into upgrade, erase, stream the package in granted
 * chunks, check its MD5, poll the hub's per-child progress, then wait for the hub to return.
 * UpdateStatusChangedHandle maps each state to its step, and MsgApiAckHandle advances the three
 * acknowledged steps when the matching reply arrives. Once m_busy is set under m_inputMutex, input
 * from the GUI thread is ignored. Each child's percent climbs through fixed bands: 0, 11, 15 to
 * 59, 60 to 95, 96, 97, 99, then a final code.
 */
#include "firmware/UpdateV1SubLidarTasker.h"

#include <cstring>
#include <vector>

#include <QDebug>

#include "core/byte_io.h"
#include "devices/DeviceHub.h"
#include "devices/device_types.h"
#include "firmware/FirmwareBinFile.h"
#include "protocols/sdk/SdkLidar.h"
#include "protocols/v1/LidarAPI.h"

namespace {

using namespace V1Transfer;

// The progress poll takes the first state after the MD5 check and the finish takes the next, so
// kFinish is also the number of steps the table in UpdateStatusChangedHandle must hold.
constexpr int kPollProgress = kAfterMd5;
constexpr int kFinish = kAfterMd5 + 1;

// Acknowledgement types that MsgApiAckHandle matches against the state it is in; an ack of one of
// these types arriving in any other state is only awaited again.
constexpr int kAckEnter = 192;
constexpr int kAckErase = 193;
constexpr int kAckMd5 = 195;

// The progress reply as the link hands it over (after the hub's return code): overall status,
// entry count, then one entry per child.
constexpr int kProgressOverallAt = 0;
constexpr int kProgressCountAt = 1;
// Entry i starts at 2 + 18 * i, so a reply declaring three children must be at least 2 + 54 = 56
// bytes long.
constexpr int kProgressEntriesAt = 2;
constexpr int kEntryCodeSize = 16;
constexpr int kEntryStateAt = 16;
constexpr int kEntryPercentAt = 17;
constexpr int kEntrySize = 18;
static_assert(kEntryPercentAt + 1 == kEntrySize, "progress entry adds up");
// The fixed buffer each progress query writes into; ReadProgress then goes only by the length the
// query reports.
constexpr int kProgressReplySize = 1024;

// These serve as both the per-child states and the overall status; any other value gives a child 0
// and fails the poll when it is the overall status.
constexpr int kRunning = 0;
constexpr int kFailed = 1;
constexpr int kDone = 2;
// Upper bound on kept children, which keeps the count within the single count byte of the enter
// request.
constexpr int kMaxChildren = 63;

}  // namespace

UpdateV1SubLidarTasker::UpdateV1SubLidarTasker(const QString& hubCode, DeviceManager* devices,
                                               const UpdateTiming& timing)
    : UpdateDeviceTasker(hubCode, DeviceKind::kHub, true, devices, timing),
      m_hub(qobject_cast<DeviceHub*>(m_device))
{
}

UpdateV1SubLidarTasker::~UpdateV1SubLidarTasker() = default;

void UpdateV1SubLidarTasker::SetFirmware(const QMap<int, QString>& paths)
{
    // Paths are taken only while idle, so the steps can read m_imagePaths without the lock once
    // m_busy is set.
    std::lock_guard<std::mutex> lock(m_inputMutex);
    if (!m_busy) {
        m_imagePaths = paths;
    }
}

void UpdateV1SubLidarTasker::SetChildList(const QStringList& codes)
{
    std::lock_guard<std::mutex> lock(m_inputMutex);
    if (m_busy) {
        return;
    }
    // The hub's current sensor records decide which codes are kept; without a hub, none are.
    QMap<QString, HubSubLidarInfo> infos;
    if (m_hub != nullptr) {
        m_hub->GetSubLidarInfos(infos);
    }
    m_childList.clear();
    QMap<QString, int> percents;
    for (const QString& code : codes) {
        if (infos.contains(code) && !m_childList.contains(code) &&
            m_childList.size() < kMaxChildren) {
            m_childList.append(code);
            percents.insert(code, 0);
        }
    }
    // Taken while m_inputMutex is still held; the percents are replaced whole, so GetProgress
    // never copies a half-built map.
    std::lock_guard<std::mutex> progressLock(m_progressMutex);
    m_childPercents = percents;
}

void UpdateV1SubLidarTasker::GetProgress(QMap<QString, int>& progress)
{
    std::lock_guard<std::mutex> lock(m_progressMutex);
    progress = m_childPercents;
    // A copy of its own: the caller reads it after the lock, while this thread may write the
    // percents in place once the shared copy is gone, and the sharing check orders nothing.
    progress.detach();
}

void UpdateV1SubLidarTasker::MsgStartUpdateHandle()
{
    {
        std::lock_guard<std::mutex> lock(m_inputMutex);
        // Setting busy under the lock that SetFirmware and SetChildList check makes both ignored
        // from here on while it stays set.
        if (m_busy || m_childList.isEmpty() || m_hub == nullptr) {
            return;
        }
        m_success = true;
        m_busy = true;
    }
    // The hub is marked as upgrading before the first state is entered.
    m_hub->SetUpgrading(true);
    Enter(kPrepare);
}

void UpdateV1SubLidarTasker::UpdateStatusChangedHandle(UpdateStatusType status)
{
    using Self = UpdateV1SubLidarTasker;
    // RunStep picks the step for the current state from this table, so the order must follow the
    // state numbers; the assert ties the count to kFinish, the last state.
    static constexpr void (Self::*const kSteps[])() = {
        &Self::BuildPackage, &Self::WaitForLoader, &Self::RequestEnter, &Self::Erase,
        &Self::SendData,     &Self::CheckMd5,      &Self::PollProgress, &Self::Finish,
    };
    static_assert(sizeof(kSteps) / sizeof(kSteps[0]) == kFinish, "a step per state");
    m_state = status;
    RunStep(*this, kSteps);
}

void UpdateV1SubLidarTasker::BuildPackage()
{
    // Restarts the run's percents; a child already holding a negative value keeps it.
    SetAllChildPercents(0);
    if (BuildBigPack(*m_hub, m_childList, m_imagePaths, m_pack) < 0 || m_pack.path.isEmpty()) {
        Fail(kFinish);
        return;
    }
    m_package = std::make_unique<FirmwareBinFile>(m_pack.path, FirmwareBinFile::kModeRaw);
    m_targetByte = 0;
    if (!m_package->IsValid()) {
        Fail(kFinish);
        return;
    }
    // Goes straight to the enter request; WaitForLoader is reached only as the state RequestLoader
    // is given for the hub's restart.
    Enter(kRequestEnter);
}

void UpdateV1SubLidarTasker::WaitForLoader()
{
    qDebug() << "init Deivce connect";
    const Return back = AwaitReturn(
        m_timing.broadcastPolls, " init device connection wait for boradcast: ", [] {},
        Announce::V1);
    // An abort returns with no further state change; any outcome other than a reconnection fails
    // the run.
    if (back == Return::Aborted) {
        return;
    }
    if (back != Return::Reconnected) {
        Fail(kFinish);
        return;
    }
    if (!Wait(m_timing.settleMs)) {
        return;
    }
    // Back to the enter request, so it is made again on the link the hub came back on.
    Enter(kRequestEnter);
}

void UpdateV1SubLidarTasker::RequestEnter()
{
    SetAllChildPercents(11);
    // Layout: child count in byte 0, then a zero-filled 16-byte slot per code, each code cut to 16
    // Latin-1 bytes; two children give 1 + 32 = 33 bytes.
    std::vector<uint8_t> request(1 + kEntryCodeSize * static_cast<size_t>(m_childList.size()), 0);
    request[0] = static_cast<uint8_t>(m_childList.size());
    for (int i = 0; i < m_childList.size(); ++i) {
        const QByteArray code = m_childList[i].toLatin1().left(kEntryCodeSize);
        std::memcpy(request.data() + 1 + kEntryCodeSize * i, code.constData(),
                    static_cast<size_t>(code.size()));
    }
    const int length = static_cast<int>(request.size());
    // Over the SDK link the hub then restarts into its loader and is connected again over the
    // first generation.
    RequestLoader(
        kAckEnter, kWaitForLoader, kFinish,
        [&] { return m_v1->RequestSubLidarsEnterUpgrade(request.data(), length, false); },
        [&] { return m_sdk->RequestSubLidarsEnterUpgradeV1(request.data(), length); });
}

void UpdateV1SubLidarTasker::Erase()
{
    SetAllChildPercents(15);
    // The accepted ack to this request carries the chunk size that MsgApiAckHandle takes before
    // any data is sent.
    AwaitAckOf(m_v1->StartSubLidarFirmwareFlash(m_package->GetDataSize(), m_targetByte, false),
               kAckErase, kFinish);
}

void UpdateV1SubLidarTasker::SendData()
{
    const int64_t size = m_package->GetDataSize();
    int last = 15;
    const bool sent = SendChunks(
        *m_package, m_chunkSize,
        [this](const uint8_t* buffer, int index, uint16_t length) {
            return m_v1->SendSubLidarFirmwareData(buffer, index, length, m_targetByte, true);
        },
        [&](int64_t bytesSent) {
            // Maps bytes sent onto 15 to 59: 1000 of 2000 bytes gives 1000 * 44 / 2000 + 15 = 37;
            // only a change of percent takes the progress lock.
            const int percent = static_cast<int>(bytesSent * 44 / size) + 15;
            if (percent != last) {
                last = percent;
                SetAllChildPercents(percent);
            }
        });
    // An abort ends the step before the send result is judged, so it never turns into a failure.
    if (IsAborted()) {
        return;
    }
    if (!sent) {
        Fail(kFinish);
        return;
    }
    Enter(kCheckMd5);
}

void UpdateV1SubLidarTasker::CheckMd5()
{
    SetAllChildPercents(59);
    m_package->GetMd5(m_packageMd5);
    qDebug() << "md5: " << m_packageMd5.toHex();
    // Only a 16-byte digest is sent; any other length hands -1 to AwaitAckOf in place of a send
    // result.
    const int sent = m_packageMd5.size() == 16
                         ? m_v1->SendSubLidarFirmwareMd5(
                               reinterpret_cast<const unsigned char*>(m_packageMd5.constData()),
                               m_targetByte, false)
                         : -1;
    AwaitAckOf(sent, kAckMd5, kFinish);
}

void UpdateV1SubLidarTasker::MsgApiAckHandle(int type, int status, unsigned char* buf, int len)
{
    // Only replies that arrive while a run is on, and that TakeAwaitedAck accepts for their type,
    // go further.
    if (!m_busy || !TakeAwaitedAck(type)) {
        return;
    }
    if (type == kAckEnter && State() == kRequestEnter) {
        if (status == kStatusAccepted) {
            Enter(kErase);
            qDebug() << "request enter success";
        } else if (status == kStatusRefused) {
            Fail(kFinish);
        } else {
            // A status that is neither accepted nor refused keeps waiting for the same ack.
            AwaitAck(type);
        }
        return;
    }
    if (type == kAckErase && State() == kErase) {
        if (status == kStatusAccepted) {
            // The accepted reply's bytes must yield the chunk size that SendData uses; a reply
            // that TakeChunkGrant rejects fails the run.
            if (!TakeChunkGrant(buf, len, m_chunkSize)) {
                Fail(kFinish);
                return;
            }
            Enter(kSendData);
        } else if (status == kStatusRefused) {
            Fail(kFinish);
        } else {
            AwaitAck(type);
        }
        return;
    }
    if (type == kAckMd5 && State() == kCheckMd5) {
        if (status == kStatusAccepted) {
            qDebug() << "check md5 success";
            Enter(kPollProgress);
            return;
        }
        // Unlike enter and erase, every status other than accepted fails the MD5 check; a refusal
        // is only logged.
        if (status == kStatusRefused) {
            qDebug() << "check md5 fail";
        }
        Fail(kFinish);
        return;
    }
    // An awaited ack whose type does not fit the current state is awaited again.
    AwaitAck(type);
}

bool UpdateV1SubLidarTasker::ReadProgress(const uint8_t* reply, int len, int& overall)
{
    if (len < kProgressEntriesAt) {
        return false;
    }
    overall = reply[kProgressOverallAt];
    const int count = reply[kProgressCountAt];
    // The declared count must fit the given length: a reply of 38 bytes holds at most two entries
    // (2 + 36).
    if (kProgressEntriesAt + count * kEntrySize > len) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_progressMutex);
    for (int i = 0; i < count; ++i) {
        const uint8_t* entry = reply + kProgressEntriesAt + i * kEntrySize;
        // The code ends at its first zero byte, or after all 16 bytes when there is none.
        const QString code = QString::fromLatin1(
            reinterpret_cast<const char*>(entry),
            static_cast<int>(strnlen(reinterpret_cast<const char*>(entry), kEntryCodeSize)));
        int value = 0;
        switch (entry[kEntryStateAt]) {
            case kRunning:
                // The child's own percent maps onto 60 to 95: 50 gives 60 + 1750 / 100 = 77, and
                // 100 gives 95.
                value = 60 + entry[kEntryPercentAt] * 35 / 100;
                break;
            case kFailed:
                // A failed child takes the hub-failure final code; SetAllChildPercents leaves any
                // negative value in place.
                value = UpdateFinalCode::kHubFailedReconnected;
                break;
            case kDone:
                value = 96;
                qDebug().noquote() << code << " child update success";
                break;
            default:
                value = 0;
                break;
        }
        // Codes the hub reports that are not in the child list are dropped.
        if (m_childPercents.contains(code)) {
            m_childPercents[code] = value;
        }
    }
    return true;
}

void UpdateV1SubLidarTasker::PollProgress()
{
    // A false Wait, here and between polls, ends the step with no state change.
    if (!Wait(m_timing.subProgressFirstMs)) {
        return;
    }
    int good = 0;
    int refusals = 0;
    std::vector<uint8_t> reply(kProgressReplySize);
    for (;;) {
        int len = 0;
        int overall = -1;
        if (m_v1->QuerySubLidarUpgradeProgress(reply.data(), &len) < 0 ||
            !ReadProgress(reply.data(), len, overall)) {
            // Two failed queries or unreadable replies in a row fail the run; a good reply resets
            // that count, and the cap on good replies applies here too.
            if (++refusals >= 2 || good >= m_timing.subProgressPolls) {
                Fail(kFinish);
                return;
            }
        } else {
            refusals = 0;
            ++good;
            // An overall status of done is the only way to success; a status that is neither done
            // nor running, or reaching subProgressPolls good replies, fails the run.
            if (overall == kDone) {
                m_success = true;
                Enter(kFinish);
                return;
            }
            if (overall != kRunning || good >= m_timing.subProgressPolls) {
                Fail(kFinish);
                return;
            }
        }
        if (!Wait(m_timing.progressPollMs)) {
            return;
        }
    }
}

void UpdateV1SubLidarTasker::Finish()
{
    // The package reader is released before the long wait for the hub to return.
    m_package.reset();
    SetAllChildPercents(97);
    const Return back = DisconnectAndAwaitReturn(
        m_timing.broadcastPolls, "wait for boradcast: ", [this] { SetAllChildPercents(99); });
    if (back == Return::Aborted) {
        return;
    }
    const bool reconnected = back == Return::Reconnected;
    // Only a hub that came back is queried and given time to settle; either way, every
    // non-negative child percent then takes FinalCode's value for the outcome.
    if (reconnected) {
        m_device->QueryDeviceInfo();
        if (!Wait(m_timing.settleMs)) {
            return;
        }
    }
    SetAllChildPercents(FinalCode(reconnected));
    EndUpgrade();
}

void UpdateV1SubLidarTasker::SetAllChildPercents(int percent)
{
    std::lock_guard<std::mutex> lock(m_progressMutex);
    for (auto it = m_childPercents.begin(); it != m_childPercents.end(); ++it) {
        // Negative values stay as they are, so a child reported failed keeps its mark through
        // every later band.
        if (it.value() >= 0) {
            it.value() = percent;
        }
    }
}
