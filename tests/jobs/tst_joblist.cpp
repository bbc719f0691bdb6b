// The statements behind the job list and the write-back of a row, on a real sys.mdb.
#include "FoldCases.h"
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "jobs/JobList.h"
#include "jobs/JobStore.h"

#include <QtTest>

// Checks the SQL text and bound values that JobStore builds for a search, then runs such
// statements through a Connection to see which rows come back or change. Qt Test calls each
// private slot as a test, and a slot ending in _data fills the table whose rows the slot of the
// same name fetches by column name. Tests that touch the database build their own
// TestProgramFolder, so they share no rows and need no order among themselves. The row tests cover
// both directions: a record turned into column texts, and column texts turned into an update.
class TestJobList : public QObject {
    Q_OBJECT
private slots:
    void statementFilters_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QVariantList>("params");
        // Modes 0 and -1 both ignore the typed text: "news" yields neither a where clause nor a
        // parameter.
        QTest::newRow("show all with a text") << 0 << "news"
                                              << "" << QVariantList();
        QTest::newRow("no mode") << -1 << "news"
                                 << "" << QVariantList();
        // Starts with the bracket that closes upper( in each expected clause. The C++ literal '\\'
        // is a single backslash in the SQL, the escape character the wildcard row below depends
        // on.
        const QString like = QStringLiteral(") like upper(?) escape '\\' ");
        QTest::newRow("job name") << 1 << "news"
                                  << " where upper(mjob.jobname" + like << QVariantList({"%news%"});
        QTest::newRow("maillist name") << 2 << "O'Brien"
                                       << " where upper(mlist.listname" + like << QVariantList({"%O'Brien%"});
        QTest::newRow("subject") << 3 << "x"
                                 << " where upper(mmsg.subject" + like << QVariantList({"%x%"});
        QTest::newRow("wildcards stand for themselves")
            << 1 << "5%_\\"
            << " where upper(mjob.jobname" + like << QVariantList({"%5\\%\\_\\\\%"});
        QTest::newRow("maillist id") << 4 << "7"
                                     << " where mjob.listid = ? " << QVariantList{qint64(7)};
        QTest::newRow("email id") << 5 << "12"
                                  << " where mjob.msgid = ? " << QVariantList{qint64(12)};
        // Empty text in an id mode means no filter, not a bad number, so a statement still comes
        // back. Compare idModesWantWholeNumbers, where the result is empty.
        QTest::newRow("empty text in an id mode") << 4 << ""
                                                  << "" << QVariantList();
    }
    void statementFilters()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, where);
        QFETCH(QVariantList, params);
        const std::optional<JobStore::Statement> s = JobStore::searchStatement(mode, text);
        // QVERIFY leaves the function on failure, so the optional is not dereferenced below when
        // it holds nothing.
        QVERIFY(s);
        QVERIFY(s->sql.endsWith(QStringLiteral("  order by mjob.jobid desc ")));
        QVERIFY(s->sql.contains(
            QStringLiteral(" FROM mmsg INNER JOIN (mlist INNER JOIN mjob ON mlist.listid = mjob.listid) ON ")));
        // An empty expected clause demands that no where appears at all; a plain contains check
        // would pass for any statement, since every string contains the empty one.
        if (where.isEmpty())
            QVERIFY(!s->sql.contains(QStringLiteral("where")));
        else
            QVERIFY(s->sql.contains(where));
        QCOMPARE(s->params, params);
        // Values are bound, never written into the statement; the one literal is the escape character.
        QVERIFY(!QString(s->sql).remove(QStringLiteral("escape '\\'")).contains(QLatin1Char('\'')));
    }

    void textModesFoldEveryLetter_data()
    {
        FoldCases::addColumns();
        FoldCases::addRows();
    }
    // Job name, maillist name and subject, each on a real sys.mdb.
    void textModesFoldEveryLetter()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        TestProgramFolder folder;
        // The same text becomes job name, list name and subject, so one job serves all three modes
        // and each must find it, or miss it, alike.
        folder.addJob(stored, folder.addList(stored, QStringLiteral("Client"), false), folder.addMessage(stored));
        Connection sys(ConnStr::sysFile());
        for (const int mode :
             {JobSearch::JobNameContains, JobSearch::MaillistNameContains, JobSearch::SubjectContains}) {
            const std::optional<JobStore::Statement> s = JobStore::searchStatement(mode, typed);
            QVERIFY(s);
            QCOMPARE(sys.select(s->sql, s->params)->RecordCount(), found ? 1 : 0);
        }
    }

    void idModesWantWholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << "abc";
        QTest::newRow("number and letters") << "12a";
        QTest::newRow("fraction") << "1.5";
        QTest::newRow("two numbers") << "1 2";
    }
    void idModesWantWholeNumbers()
    {
        QFETCH(QString, text);
        // An empty optional is the refusal. "12a" must be refused as a whole rather than read as
        // 12.
        QVERIFY(!JobStore::searchStatement(JobSearch::MaillistIdEquals, text));
        QVERIFY(!JobStore::searchStatement(JobSearch::EmailIdEquals, text));
    }

    void modeTexts()
    {
        // The order matters: a text's position is its mode number, as used in statementFilters,
        // where 1 filters on the job name and 5 on the message id.
        QCOMPARE(JobSearch::modeTexts(),
                 QStringList({"Show all", "Job name contains", "Maillist name contains", "Email subject contains",
                              "Maillist ID equals", "Email ID equals"}));
    }

    void rowTextsOfANewJob()
    {
        TestProgramFolder folder;
        const qint64 list = folder.addList(QStringLiteral("Customers"));
        const qint64 msg = folder.addMessage(QStringLiteral("Spring news"));
        const qint64 job = folder.addJob(QStringLiteral("First"), list, msg);
        Connection c(ConnStr::sysFile());
        // Mode 0 has no placeholder, so no parameters are passed along.
        const auto rs = c.select(JobStore::searchStatement(0, QString())->sql);
        QCOMPARE(rs->RecordCount(), 1);
        // rowOf reads the record the set stands on, so the move comes first.
        rs->MoveFirst();
        const QStringList texts = JobStore::rowOf(*rs).texts();
        QCOMPARE(texts.size(), JobColumn::Count);
        QCOMPARE(texts[JobColumn::JobName], QStringLiteral("First"));
        QCOMPARE(texts[JobColumn::JobId], QString::number(job));
        QCOMPARE(texts[JobColumn::Progress], QString());
        // Counters of a job that has not run show as 0, while its progress text stays empty.
        for (int c2 :
             {JobColumn::Total, JobColumn::Unsent, JobColumn::Success, JobColumn::Failed, JobColumn::LastSentId})
            QCOMPARE(texts[c2], QStringLiteral("0"));
        QCOMPARE(texts[JobColumn::Start], QStringLiteral("0000/00/00 00:00:00"));
        QCOMPARE(texts[JobColumn::End], QStringLiteral("0000/00/00 00:00:00"));
        QCOMPARE(texts[JobColumn::Maillist], QStringLiteral("Customers"));
        QCOMPARE(texts[JobColumn::MaillistId], QString::number(list));
        QCOMPARE(texts[JobColumn::Subject], QStringLiteral("Spring news"));
        QCOMPARE(texts[JobColumn::EmailId], QString::number(msg));
    }

    void stamps_data()
    {
        // The column is a QVariant so that a missing value and an empty string can be told apart
        // as inputs; both must give the zero stamp.
        QTest::addColumn<QVariant>("field");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no value") << QVariant() << "0000/00/00 00:00:00";
        QTest::newRow("empty") << QVariant(QString()) << "0000/00/00 00:00:00";
        QTest::newRow("blanks") << QVariant(QStringLiteral("   ")) << "0000/00/00 00:00:00";
        QTest::newRow("a stamp") << QVariant(QStringLiteral("2024/05/01 08:30:00")) << "2024/05/01 08:30:00";
    }
    void stamps()
    {
        QFETCH(QVariant, field);
        QFETCH(QString, shown);
        QCOMPARE(JobStore::stampOrZero(field), shown);
    }

    void updateWritesTheRow()
    {
        TestProgramFolder folder;
        const qint64 list = folder.addList(QStringLiteral("L"));
        const qint64 msg = folder.addMessage(QStringLiteral("M"));
        const qint64 job = folder.addJob(QStringLiteral("J"), list, msg);
        // A second job in the same table shows whether the update stays within its own jobid.
        const qint64 other = folder.addJob(QStringLiteral("K"), list, msg);
        // Columns not filled below, such as job name and subject, stay empty strings, and the
        // write must accept that.
        QStringList row(JobColumn::Count);
        row[JobColumn::JobId] = QString::number(job);
        row[JobColumn::Progress] = QStringLiteral("It's paused");
        // The figures add up (20 unsent + 90 sent + 10 failed = 120) and all differ, so two
        // swapped columns would show in the read-back.
        row[JobColumn::Total] = QStringLiteral("120");
        row[JobColumn::Unsent] = QStringLiteral("20");
        row[JobColumn::Success] = QStringLiteral("90");
        row[JobColumn::Failed] = QStringLiteral("10");
        row[JobColumn::Start] = QStringLiteral("2024/05/01 08:30:00");
        row[JobColumn::End] = QStringLiteral("2024/05/01 09:00:00");
        row[JobColumn::LastSentId] = QStringLiteral("100");
        const JobStore::Statement s = JobStore::writeStatement(JobRow::fromTexts(row));
        Connection c(ConnStr::sysFile());
        // Exactly one row may be affected, although the table holds two jobs.
        QCOMPARE(c.execute(s.sql, s.params), 1);
        const auto rs = c.select(
            QStringLiteral("select progress, total, unsent, success, failure, start_time, end_time, "
                           "last_mid from mjob where jobid=?"),
            {job});
        rs->MoveFirst();
        QCOMPARE(rs->value(QStringLiteral("progress")).toString(), QStringLiteral("It's paused"));
        QCOMPARE(rs->value(QStringLiteral("total")).toLongLong(), 120);
        QCOMPARE(rs->value(QStringLiteral("unsent")).toLongLong(), 20);
        QCOMPARE(rs->value(QStringLiteral("success")).toLongLong(), 90);
        QCOMPARE(rs->value(QStringLiteral("failure")).toLongLong(), 10);
        QCOMPARE(rs->value(QStringLiteral("start_time")).toString(), QStringLiteral("2024/05/01 08:30:00"));
        QCOMPARE(rs->value(QStringLiteral("end_time")).toString(), QStringLiteral("2024/05/01 09:00:00"));
        QCOMPARE(rs->value(QStringLiteral("last_mid")).toLongLong(), 100);
        // The other job must still have its starting total of 0, not 120.
        QCOMPARE(c.scalar(QStringLiteral("select total from mjob where jobid=?"), {other}).toLongLong(), 0);
    }

    void updateRefusesATextWhereANumberBelongs()
    {
        // Every other column holds a valid number, so only the total can cause the exception.
        QStringList row(JobColumn::Count, QStringLiteral("0"));
        row[JobColumn::JobId] = QStringLiteral("1");
        // Begins with digits on purpose: the text must be rejected, not shortened to 12.
        row[JobColumn::Total] = QStringLiteral("12; drop table mjob");
        QVERIFY_THROWS_EXCEPTION(AppError, JobStore::writeStatement(JobRow::fromTexts(row)));
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is declared in a .cpp file.
PP_TEST_MAIN(TestJobList)
#include "tst_joblist.moc"
