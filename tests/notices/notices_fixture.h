#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "LoopbackAnnouncementServer.h"
#include "NetworkIsolation.h"

namespace quend::test {

// One loopback announcement server for every case of a suite; each case sets its own bodies.
class LoopbackServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = std::make_unique<LoopbackAnnouncementServer>();
        s_startError.clear();
        if (!s_server->Start(&s_startError)) {
            s_server.reset();
        }
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(NetworkIsIsolated());
        ASSERT_NE(s_server, nullptr) << s_startError.toStdString();
    }

    LoopbackAnnouncementServer& Server() { return *s_server; }

    // Long enough for a loaded machine; a case that waits this long has failed anyway.
    static constexpr int kSignalWaitMs = 20000;

private:
    static inline std::unique_ptr<LoopbackAnnouncementServer> s_server;
    static inline QString s_startError;
};

}  // namespace quend::test
