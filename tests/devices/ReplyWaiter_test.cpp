#include "devices/ReplyWaiter.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTimer>

namespace {

constexpr uint8_t kSet = 0;
constexpr uint8_t kId = 4;
// Far beyond what the answers below need; a wait that misses its answer shows as a failure.
constexpr int kLimitMs = 10000;

}  // namespace

// A wait started while another is running (an event handled inside the first) for the same
// command: answers arriving newest first still reach their own requests.
TEST(ReplyWaiter, NestedWaitsForOneCommandTakeOnlyTheirOwnAnswers)
{
    ReplyWaiter waiter("command", kLimitMs);
    const uint8_t outerAnswer[] = {0xA1, 0xA2};
    const uint8_t innerAnswer[] = {0xB1};
    bool innerOk = true;
    QByteArray innerData;
    QByteArray outerData;

    const bool outerOk = waiter.SendAndWait(
        kSet, kId,
        [&](int& seq) {
            seq = 7;
            QTimer::singleShot(0, [&] {
                innerOk = waiter.SendAndWait(
                    kSet, kId,
                    [&](int& innerSeq) {
                        innerSeq = 8;
                        QTimer::singleShot(0, [&] {
                            waiter.Settle(kSet, kId, 8, false, innerAnswer, sizeof(innerAnswer));
                            waiter.Settle(kSet, kId, 7, true, outerAnswer, sizeof(outerAnswer));
                        });
                        return 1;
                    },
                    &innerData);
            });
            return 1;
        },
        &outerData);

    EXPECT_TRUE(outerOk);
    EXPECT_EQ(outerData, QByteArray("\xA1\xA2", 2));
    EXPECT_FALSE(innerOk);
    EXPECT_EQ(innerData, QByteArray("\xB1", 1));
}
