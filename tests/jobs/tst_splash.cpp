// The splash window: its texts, its three-second timer, a key and a click on its
// frame, and the About box that stays until a key or a click.
#include "TestMain.h"
#include "common/Windows.h"
#include "jobs/frmSplash.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QtTest>

class TestSplash : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test, so that the next one starts with a new window and a fresh timer.
    void cleanup() { Windows::destroyAll(); }

    void texts()
    {
        frmSplash& s = window<frmSplash>();
        QCOMPARE(s.lblProductName->text(), QStringLiteral("Pelicanpost V3.3.11"));
        QCOMPARE(s.lblPlatform->text(), QStringLiteral("Linux"));
        QCOMPARE(s.lblVersion->text(), QString());
        QCOMPARE(s.windowTitle(), QString());
        QVERIFY(s.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(s.Timer1->isActive());
        QCOMPARE(s.Timer1->interval(), 3000);
    }

    void closesItselfAfterThreeSeconds()
    {
        // A splash left from before would already have used up part of its three seconds.
        Windows::destroyAll();  // the timer starts with the window
        QElapsedTimer clock;
        clock.start();
        window<frmSplash>().exec();
        const qint64 elapsed = clock.elapsed();
        // The lower limit lies below 3000 because a coarse QTimer may fire slightly early; the
        // upper one leaves room for a slow machine.
        QVERIFY2(elapsed >= 2900 && elapsed < 4500, qPrintable(QString::number(elapsed)));
        // Every way of closing it unloads it: the next showing is a new window.
        QVERIFY(!windowExists<frmSplash>());
    }

    void keyEndsIt_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("letter") << int(Qt::Key_A);
        QTest::newRow("escape") << int(Qt::Key_Escape);
        QTest::newRow("enter") << int(Qt::Key_Return);
    }
    void keyEndsIt()
    {
        QFETCH(int, key);
        // The QPointer turns null when the window is deleted, which is how the test sees after
        // exec() that closing also unloaded it.
        QPointer<frmSplash> s = &window<frmSplash>();
        // Queued before exec(), which blocks; the key press is delivered from inside its event
        // loop.
        QTimer::singleShot(50, [s, key] {
            if (s)
                QTest::keyClick(s.data(), Qt::Key(key));
        });
        QElapsedTimer clock;
        clock.start();
        s->exec();
        // Well below the 3000 ms of the timer, so it was the key that closed the window.
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(!s);
    }

    void clickOnTheFrameEndsIt()
    {
        QPointer<frmSplash> s = &window<frmSplash>();
        QTimer::singleShot(50, [s] {
            // The click goes to the child frame rather than to the window, so it must end the
            // splash from there too.
            if (s)
                QTest::mouseClick(s->Frame1, Qt::LeftButton, {}, QPoint(5, 5));
        });
        QElapsedTimer clock;
        clock.start();
        s->exec();
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(!s);
    }

    void aboutBoxStaysUntilAKey()
    {
        // The second round shows that stopping the timer affects one showing only: the window is
        // new and its timer has to be stopped again.
        for (int showing = 0; showing < 2; ++showing) {
            QPointer<frmSplash> s = &window<frmSplash>();
            s->Timer1->stop();
            bool stillOpen = false;
            // 3500 ms is later than the timer would have fired, so a window still visible then
            // proves that stopping it worked. The key press then lets exec() return.
            QTimer::singleShot(3500, [s, &stillOpen] {
                stillOpen = s && s->isVisible();
                if (s)
                    QTest::keyClick(s.data(), Qt::Key_Space);
            });
            s->exec();
            QVERIFY(stillOpen);
            QVERIFY(!s);
        }
    }
};

PP_TEST_MAIN(TestSplash)
#include "tst_splash.moc"
