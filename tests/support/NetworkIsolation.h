#pragma once

#include <gtest/gtest.h>

namespace quend::test {

// Success only when this process sees no network interface but the loopback one, so that
// nothing a test sends can leave the machine. Every test that opens a socket asserts it first:
//   ASSERT_TRUE(quend::test::NetworkIsIsolated());
::testing::AssertionResult NetworkIsIsolated();

}  // namespace quend::test
