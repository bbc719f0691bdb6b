// The counts of the jobs that use a maillist or a message.
#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/JobUse.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include <QFile>
#include <QtTest>

class TestJobUse : public QObject {
    Q_OBJECT
private slots:
    void countsTheJobsOfEach();
    void missingSystemDatabaseFails();
};

// Jobs a and c use msg1 and job b uses msg2, all three with the same list, so the list counts 3
// and the messages 2, 1 and 0. An entry without jobs gives 0 and is no error.
void TestJobUse::countsTheJobsOfEach()
{
    TestProgramFolder folder;
    const qint64 used = folder.addList(QStringLiteral("Used"), QStringLiteral("Client"), false);
    const qint64 unused = folder.addList(QStringLiteral("Unused"), QStringLiteral("Client"), false);
    const qint64 msg1 = folder.addMessage(QStringLiteral("One"));
    const qint64 msg2 = folder.addMessage(QStringLiteral("Two"));
    const qint64 msg3 = folder.addMessage(QStringLiteral("Three"));
    folder.addJob(QStringLiteral("a"), used, msg1);
    folder.addJob(QStringLiteral("b"), used, msg2);
    folder.addJob(QStringLiteral("c"), used, msg1);

    const QString sys = ConnStr::sysFile();
    // The expected numbers are written as qint64 because QCOMPARE wants the same type on both
    // sides.
    QCOMPARE(JobsUsingMaillist(sys, used), qint64(3));
    QCOMPARE(JobsUsingMaillist(sys, unused), qint64(0));
    QCOMPARE(JobsUsingMessage(sys, msg1), qint64(2));
    QCOMPARE(JobsUsingMessage(sys, msg2), qint64(1));
    QCOMPARE(JobsUsingMessage(sys, msg3), qint64(0));
}

// Without the system database both counts must throw. A 0 here would read as "no job uses it",
// which nobody has checked.
void TestJobUse::missingSystemDatabaseFails()
{
    TestProgramFolder folder;
    QFile::remove(folder.file(QStringLiteral("sys.mdb")));
    QVERIFY_THROWS_EXCEPTION(AppError, JobsUsingMaillist(ConnStr::sysFile(), 1));
    QVERIFY_THROWS_EXCEPTION(AppError, JobsUsingMessage(ConnStr::sysFile(), 1));
}

PP_TEST_MAIN(TestJobUse)
#include "tst_jobuse.moc"
