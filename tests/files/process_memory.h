#pragma once

// The test process's own memory: its peak resident size and a lowered address-space limit, for
// tests of what a load takes and of what it does when an allocation fails.

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// The sanitizers' allocators reserve a huge address space and end the process when an
// allocation fails, so a test that limits the address space cannot run under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// A field of /proc/self/status in KiB (VmRSS, VmHWM, VmSize), -1 when it cannot be read.
inline int64_t ProcessStatusKiB(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
        return -1;
    }
    const size_t length = std::strlen(field);
    int64_t kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        long long value = 0;
        if (std::strncmp(line, field, length) == 0 && line[length] == ':' &&
            std::sscanf(line + length + 1, "%lld", &value) == 1) {
            kib = value;
            break;
        }
    }
    std::fclose(f);
    return kib;
}

// Lowers the peak resident size (VmHWM) to the present one; false when the kernel cannot.
inline bool ResetPeakResident()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f == nullptr) {
        return false;
    }
    const bool written = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && written;
}

// Lowers the soft address-space limit to what the process maps now and room bytes more, and
// puts the old limit back when it goes.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(int64_t roomBytes)
    {
        const int64_t mappedKiB = ProcessStatusKiB("VmSize");
        if (mappedKiB < 0 || getrlimit(RLIMIT_AS, &m_old) != 0) {
            return;
        }
        rlimit lowered = m_old;
        lowered.rlim_cur = static_cast<rlim_t>(mappedKiB * 1024 + roomBytes);
        m_set = lowered.rlim_cur < m_old.rlim_max && setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (m_set) {
            setrlimit(RLIMIT_AS, &m_old);
        }
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool IsSet() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
};
