#pragma once

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QObject>

#include "devices/ReplyWaiter.h"
#include "devices/device_records.h"

class IdleDisposal;
class SdkLidar;

// What the operation handlers of a sensor and of a hub share: every acknowledgement of the
// device's SDK link reaches HandleSdkAck with its sequence number, a lost V1 heartbeat becomes
// MsgLidarLostHeartBeat, and some requests send without waiting and then wait in a local event
// loop for the acknowledgement that answers them (also ending after a safety limit should the
// link never report the command).
// GUI thread; parentless, owned and deleted by its device.
class SdkOperationHandler : public QObject {
    Q_OBJECT

public:
    // The link itself gives up on a command within 400 ms.
    static constexpr int kDefaultReplyWaitLimitMs = 2000;

    ~SdkOperationHandler() override;

    // Bounds every local wait.
    void SetReplyWaitLimitMs(int limitMs) { m_replies.SetLimitMs(limitMs); }

    // Applies one acknowledgement: payload is command set, command id, return code, data; a
    // length below 3 (no payload) counts as a refusal. seq is the sequence number of the
    // command it answers, or -1 when the link does not tell it.
    virtual void HandleSdkAck(uint8_t cmdSet, uint8_t cmdId, const uint8_t* payload, int length,
                              int seq = -1) = 0;

signals:
    void MsgLidarConnectedRcvd();
    void MsgLidarDisconnectedRcvd();
    void MsgLidarSampleAckRcvd();
    void MsgLidarPclTypeChanged();
    void MsgLidarGetInfoFinished();
    void MsgSetExternalParamFinished();
    void MsgGetExternalParamFinished();
    void MsgReadIpDetailFinished();
    void MsgApiAck(int type, int status, unsigned char* buffer, int data_len);
    void MsgLidarLostHeartBeat();
    void MsgExceptionReceived();

public slots:
    void MsgSdkAckHandle(uchar cmd_set, uchar cmd_id, unsigned char* data_buf, int data_len);
    void MsgApiAckHandle(int type, int status, unsigned char* buf, int data_len);

protected:
    // sdk: the device's link, not owned (may be null). replyName names the commands in the log
    // line of a wait that ran out.
    SdkOperationHandler(SdkLidar* sdk, const char* replyName);

    // The owner's disposal, or null without an owner.
    virtual IdleDisposal* OwnerDisposal() const = 0;

    // Sends through send (which returns the link's result and writes the sequence number),
    // then waits until the answer to this request arrives, the link reports it expired, or the
    // safety limit passes; the owner is not deleted during the wait. True when it was answered
    // and accepted; false at once without an owner or a link.
    bool SendAndWait(uint8_t cmdSet, uint8_t cmdId, const std::function<int(int&)>& send,
                     QByteArray* data = nullptr);
    void Settle(uint8_t cmdSet, uint8_t cmdId, int seq, bool accepted, const uint8_t* data,
                int size)
    {
        m_replies.Settle(cmdSet, cmdId, seq, accepted, data, size);
    }

    // Reads the IP configuration with a request that waits for its reply; false unless the
    // reply holds the whole record (config is then untouched).
    bool ReadIpInfo(IpConfig& config);

    SdkLidar* const m_sdk;

private:
    ReplyWaiter m_replies;
};
