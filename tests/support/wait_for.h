#pragma once

#include <functional>

namespace quend::test {

// Runs the event loop until done() holds; false when it does not within timeoutMs.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);

// Runs the event loop for ms milliseconds.
void RunFor(int ms);

}  // namespace quend::test
