#pragma once

class QUrl;

// Opens URLs and documents in place of the desktop; tests install one.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the URL was taken.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// The one way the windows hand a web page or a local document to the desktop (browser, document
// viewer). Without an opener the desktop's handler is started; with one, nothing is started and
// the opener's answer is returned. GUI thread only.
class DesktopOpener {
public:
    static bool OpenUrl(const QUrl& url);

    // Null opens through the desktop again. The caller keeps the opener and resets the seam
    // before the opener is destroyed.
    static void SetOpener(UrlOpener* opener);
};
