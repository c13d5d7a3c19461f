#include "devices/SdkOperationHandler.h"

#include "devices/IdleDisposal.h"
#include "devices/lidar_ack.h"
#include "protocols/sdk/SdkLidar.h"
#include "protocols/sdk/sdk_command_set.h"

namespace {

// The V1 heartbeat, which the first-generation link reports only when it is lost.
constexpr int kV1HeartbeatAck = 35;
// Room for a reply the link copies out of a command; the reply waited for is read from the
// acknowledgement instead.
constexpr int kUnusedReplyCapacity = 1500;

}  // namespace

SdkOperationHandler::SdkOperationHandler(SdkLidar* sdk, const char* replyName)
    : m_sdk(sdk), m_replies(replyName, kDefaultReplyWaitLimitMs)
{
    if (m_sdk != nullptr) {
        connect(m_sdk, &SdkLidar::MsgCmdAck, this, &SdkOperationHandler::MsgSdkAckHandle,
                Qt::DirectConnection);
    }
    connect(this, &SdkOperationHandler::MsgApiAck, this, &SdkOperationHandler::MsgApiAckHandle,
            Qt::DirectConnection);
}

SdkOperationHandler::~SdkOperationHandler() = default;

void SdkOperationHandler::MsgSdkAckHandle(uchar cmd_set, uchar cmd_id, unsigned char* data_buf,
                                          int data_len)
{
    HandleSdkAck(cmd_set, cmd_id, data_buf, data_len,
                 m_sdk != nullptr ? m_sdk->AckSequenceNumber() : -1);
}

void SdkOperationHandler::MsgApiAckHandle(int type, int status, unsigned char* buf, int data_len)
{
    Q_UNUSED(status);
    Q_UNUSED(buf);
    Q_UNUSED(data_len);
    if (type == kV1HeartbeatAck) {
        emit MsgLidarLostHeartBeat();
    }
}

bool SdkOperationHandler::SendAndWait(uint8_t cmdSet, uint8_t cmdId,
                                      const std::function<int(int&)>& send, QByteArray* data)
{
    IdleDisposal* disposal = OwnerDisposal();
    if (disposal == nullptr || m_sdk == nullptr) {
        return false;
    }
    // Events run during the wait; a removal among them must not delete the owner (and this
    // handler with it) before the wait has returned.
    IdleDisposal::Scope busy(*disposal);
    return m_replies.SendAndWait(cmdSet, cmdId, send, data);
}

bool SdkOperationHandler::ReadIpInfo(IpConfig& config)
{
    QByteArray data;
    const bool ok = SendAndWait(
        static_cast<uint8_t>(SdkCommandSet::General),
        static_cast<uint8_t>(SdkGeneralCommandId::IpInfo),
        [this](int& seq) {
            uint8_t unused[kUnusedReplyCapacity];
            return m_sdk->GetIpInfo(unused, sizeof(unused), false, &seq);
        },
        &data);
    const auto info = ok ? ReadLidarIpInfo(reinterpret_cast<const uint8_t*>(data.constData()),
                                           static_cast<size_t>(data.size()))
                         : std::nullopt;
    if (!info) {
        return false;
    }
    config.mode = info->mode;
    config.address = info->address;
    config.mask = info->mask;
    config.gateway = info->gateway;
    return true;
}
