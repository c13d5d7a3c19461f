#include "core/StatusBarPrinter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

#include "core/ViewerCore.h"
#include "TestCoreBuilder.h"
#include "wait_for.h"

// The printer recognises the main window by its class name; this stand-in has that name and
// the window's slot, and keeps what it is shown.
class ViewerMainwindow : public QObject {
    Q_OBJECT

public slots:
    void MsgStatusBarDisplayHandle(int index, QString str)
    {
        (index == 1 ? label1 : label2).append(str);
    }

public:
    QStringList label1;
    QStringList label2;
};

namespace {

using quend::test::WaitFor;

// The window's thread does not come round for a while, as when it is busy drawing, and another
// thread prints on: the window then gets the text it was sent first and the newest, not every
// text printed in between.
TEST(StatusBarPrinter, AWindowThatFallsBehindGetsTheNewestTextNotABacklog)
{
    quend::test::TestCoreBuilder builder;
    builder.Add<StatusBarPrinter>();
    ViewerCore core(&builder);
    StatusBarPrinter* printer = core.GetStatusBarPrinter();
    ViewerMainwindow window;
    printer->AttachMainWindow(&window);

    std::thread worker([] {
        for (int i = 1; i <= 500; ++i) {
            StatusBarPrinter::PrintLabel1(QStringLiteral("points: %1").arg(i));
        }
        StatusBarPrinter::PrintLabel2(QStringLiteral("  Record time: 00:00:01"));
    });
    worker.join();
    ASSERT_TRUE(WaitFor([&] {
        return !window.label1.isEmpty() && window.label1.back() == QStringLiteral("points: 500");
    }));
    EXPECT_EQ(window.label1,
              QStringList({QStringLiteral("points: 1"), QStringLiteral("points: 500")}));
    ASSERT_TRUE(WaitFor([&] { return !window.label2.isEmpty(); }));
    EXPECT_EQ(window.label2, QStringList({QStringLiteral("  Record time: 00:00:01")}));

    // Caught up, each text goes out again as it is printed.
    StatusBarPrinter::PrintLabel1(QStringLiteral("points: 7"));
    ASSERT_TRUE(WaitFor([&] { return window.label1.size() == 3; }));
    EXPECT_EQ(window.label1.back(), QStringLiteral("points: 7"));
}

}  // namespace

#include "StatusBarPrinter_test.moc"
