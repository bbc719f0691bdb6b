// whenShown, the suite's way to act on a modal dialog: a dialog that never shows, or
// shows too late, fails the test that waited for it, by name, and never leaves the
// test waiting for ever.
#include "TestMain.h"

#include <QProcess>
#include <QtTest>

class TestWhenShown : public QObject {
    Q_OBJECT
private slots:
    void reportsTheDialogItWaitedFor_data();
    void reportsTheDialogItWaitedFor();
};

void TestWhenShown::reportsTheDialogItWaitedFor_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("passes");
    QTest::newRow("shown in time") << QStringLiteral("shownInTime") << true;
    QTest::newRow("never shown") << QStringLiteral("neverShown") << false;
    QTest::newRow("shown too late") << QStringLiteral("shownLate") << false;
}

void TestWhenShown::reportsTheDialogItWaitedFor()
{
    QFETCH(QString, function);
    QFETCH(bool, passes);
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(WHENSHOWN_PROBE), {function});
    QVERIFY(probe.waitForStarted(10000));
    const bool ended = probe.waitForFinished(20000);
    if (!ended) {
        probe.kill();
        probe.waitForFinished(5000);
    }
    const QString output = QString::fromUtf8(probe.readAll());
    QVERIFY2(ended, qPrintable(QStringLiteral("the probe was still waiting after 20 s:\n") + output));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QVERIFY2((probe.exitCode() == 0) == passes, qPrintable(output));
    if (!passes)
        QVERIFY2(
            output.contains(
                QStringLiteral("FAIL!  : WhenShownProbe::%1() ProbeDialog did not show within 200 ms").arg(function)),
            qPrintable(output));
}

PP_TEST_MAIN(TestWhenShown)
#include "tst_whenshown.moc"
