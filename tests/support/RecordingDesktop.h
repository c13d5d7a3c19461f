#pragma once

#include <vector>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "widgets/DesktopOpener.h"

namespace quend::test {

// Records what would have gone to the desktop; nothing opens or starts. Both kinds of request
// report answer. Install it with DesktopOpener::SetHandler and reset the seam before it dies.
// GUI thread.
class RecordingDesktop : public DesktopHandler {
public:
    bool OpenUrl(const QUrl& url) override
    {
        urls.push_back(url);
        return answer;
    }
    bool StartProgram(const QString& program, const QStringList& arguments) override
    {
        Q_UNUSED(arguments);
        programs.push_back(program);
        return answer;
    }

    bool answer = true;
    std::vector<QUrl> urls;
    std::vector<QString> programs;
};

}  // namespace quend::test
