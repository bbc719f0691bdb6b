/*
 * Checks that a program folder admits one running copy at a time, with real helper processes
 * standing in for other copies. A test starts a helper on a fresh folder, waits for its LOCKED
 * line, and then tries to take the same folder from a second process or from the test itself.
 * Other tests kill the holder, or let a lock object go out of scope, and check that the folder can
 * be taken again.
 */
#include "common/ProgramFolder.h"
#include "common/ProgramLock.h"
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#ifndef LOCK_HOLDER
#error LOCK_HOLDER names the helper that holds a program folder
#endif

// One running copy per program folder: a second is refused and told why; a
// copy that crashed does not keep the folder from the next start.
class TestProgramLock : public QObject {
    Q_OBJECT
private slots:
    void secondCopyIsRefused();
    void secondCopyInThisProcessSaysWhy();
    void crashedCopyLeavesNoStaleLock();
    void lockEndsWithTheCopy();

private:
    static bool startHolder(QProcess& holder, const QString& folder)
    {
        // A started process is not yet a holder: only its LOCKED line shows that the folder is
        // taken. Waiting for it keeps the caller's next attempt from running ahead of the lock.
        holder.start(QStringLiteral(LOCK_HOLDER), {folder});
        return holder.waitForStarted(10000) && holder.waitForReadyRead(10000)
            && holder.readLine().trimmed() == "LOCKED";
    }
};

void TestProgramLock::secondCopyIsRefused()
{
    TestProgramFolder folder;
    QProcess first;
    QVERIFY(startHolder(first, folder.path()));
    QVERIFY(QFile::exists(folder.file(QStringLiteral("sys.mdb.lock"))));

    QProcess second;
    second.start(QStringLiteral(LOCK_HOLDER), {folder.path()});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(second.readAll());
    QVERIFY2(said.startsWith(QStringLiteral("REFUSED Pelicanpost is already running from the folder ") + folder.path()),
             qPrintable(said));
    // The first copy has to live until here, or the second would have found a free folder. Closing
    // its input is the signal to end.
    first.closeWriteChannel();
    QVERIFY(first.waitForFinished(10000));
}

void TestProgramLock::secondCopyInThisProcessSaysWhy()
{
    TestProgramFolder folder;
    QProcess first;
    QVERIFY(startHolder(first, folder.path()));
    ScriptedUi scripted;
    ProgramLock lock;
    // The scripted UI stands before this call so that the refusal lands in its list of boxes.
    QVERIFY(!holdProgramFolder(lock));
    QCOMPARE(scripted.boxes.size(), 1);
    QCOMPARE(scripted.lastBox().text,
             QStringLiteral("Pelicanpost is already running from the folder ") + folder.path()
                 + QStringLiteral(" !\r\nOnly one copy can run from a program folder at a time."));
    QCOMPARE(scripted.lastBox().icon, Ui::Exclamation);
    first.closeWriteChannel();
    QVERIFY(first.waitForFinished(10000));
}

void TestProgramLock::crashedCopyLeavesNoStaleLock()
{
    TestProgramFolder folder;
    QProcess crashed;
    QVERIFY(startHolder(crashed, folder.path()));
    crashed.kill();
    QVERIFY(crashed.waitForFinished(10000));
    QVERIFY(QFile::exists(folder.file(QStringLiteral("sys.mdb.lock"))));  // left behind

    ScriptedUi scripted;
    ProgramLock lock;
    // The lock file still exists here, so its mere presence must not count as a running copy. The
    // start succeeds without a message.
    QVERIFY(holdProgramFolder(lock));
    QVERIFY(scripted.boxes.isEmpty());
}

void TestProgramLock::lockEndsWithTheCopy()
{
    TestProgramFolder folder;
    {
        // The inner block sets the life of the lock: leaving it destroys the object, and the
        // checks below expect the file to be gone.
        ProgramLock lock;
        QVERIFY(lock.acquire());
        // Held for the copy's whole run, however long.
        QTest::qWait(50);
        QProcess other;
        other.start(QStringLiteral(LOCK_HOLDER), {folder.path()});
        QVERIFY(other.waitForFinished(10000));
        QCOMPARE(other.exitCode(), 1);
    }
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("sys.mdb.lock"))));
    QProcess next;
    QVERIFY(startHolder(next, folder.path()));
    next.closeWriteChannel();
    QVERIFY(next.waitForFinished(10000));
}

PP_TEST_MAIN(TestProgramLock)
#include "tst_programlock.moc"
