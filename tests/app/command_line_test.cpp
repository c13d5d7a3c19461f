/*
 * Runs RecordedFileArgument over a table of argv arrays. A path comes back only when there is
 * exactly one argument after the program name and it contains a lowercase ".vrk" anywhere;
 * otherwise the result is empty.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CommandLine, OnlyASingleArgumentContainingVrkIsRemembered)
{
    struct Case {
        const char* why;
        std::vector<const char*> argv;
        const char* want;
    };
    const Case cases[] = {
        {"one recorded file", {"quend-viewer", "/data/run 1.vrk"}, "/data/run 1.vrk"},
        {"contained anywhere, not only at the end", {"quend-viewer", "a.vrk.bak"}, "a.vrk.bak"},
        {"extension in capitals", {"quend-viewer", "/data/run.VRK"}, ""},
        {"no .vrk at all", {"quend-viewer", "/data/points.csv"}, ""},
        {"two arguments", {"quend-viewer", "a.vrk", "b.vrk"}, ""},
        {"no argument", {"quend-viewer"}, ""},
        {"non-ASCII path in the local encoding",
         {"quend-viewer", "/d/\xC3\xA9t\xC3\xA9.vrk"},
         "/d/\xC3\xA9t\xC3\xA9.vrk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<const char*> argv = c.argv;
        // A null is appended like the terminator of a real argv, but argc comes from c.argv's
        // size, taken before the push. For example, two entries give argc 2 over an array of
        // three.
        argv.push_back(nullptr);
        // want is decoded as UTF-8, so the non-ASCII case assumes the local encoding is UTF-8.
        EXPECT_EQ(RecordedFileArgument(static_cast<int>(c.argv.size()), argv.data()),
                  QString::fromUtf8(c.want));
    }
}

}  // namespace
