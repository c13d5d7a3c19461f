/*
 * Lists this process's network interfaces with if_nameindex, then fails the assertion when any is
 * named other than lo, naming each such interface in the message.
 */
#include "NetworkIsolation.h"

#include <net/if.h>

#include <string>

namespace quend::test {

::testing::AssertionResult NetworkIsIsolated()
{
    struct if_nameindex* list = if_nameindex();
    if (list == nullptr) {
        return ::testing::AssertionFailure() << "cannot list the network interfaces";
    }
    std::string others;
    // The array ends at an entry whose index is zero.
    for (const struct if_nameindex* i = list; i->if_index != 0; ++i) {
        if (std::string(i->if_name) != "lo") {
            others += std::string(others.empty() ? "" : ", ") + i->if_name;
        }
    }
    // Freed before either result returns; the early failure above returns only when no list was
    // allocated.
    if_freenameindex(list);
    if (!others.empty()) {
        return ::testing::AssertionFailure()
               << "this test sends datagrams and must run in a private network namespace "
                  "(run it through scripts/isolated or scripts/test); interfaces seen besides lo: "
               << others;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace quend::test
