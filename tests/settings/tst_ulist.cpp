/*
 * Checks UList::load() and UList::save() against bytes that the helpers write and read directly.
 * The two are not mirror images: load drops lines that are empty or hold only spaces and ends the
 * rest with CR LF, while save writes the text as it is plus one CR LF. A text loaded and saved
 * again thus gains a blank last line, which the next load drops. Each test and data row works in
 * its own new folder.
 */
#include "TestMain.h"
#include "settings/UList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The un-subscribed address file on its own.
class TestUList : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;

    QString file() const { return dir->filePath(QStringLiteral("ulist.txt")); }

    // A failed QVERIFY leaves only this helper, with the failure recorded. The file is closed on
    // return, so the bytes are there before load() or save() opens it.
    void write(const QByteArray& bytes)
    {
        QFile out(file());
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // A file that cannot be opened reads as empty, like an empty one; the callers below expect at
    // least CR LF, so they notice.
    QByteArray read() const
    {
        QFile in(file());
        if (!in.open(QIODevice::ReadOnly))
            return {};
        return in.readAll();
    }

private slots:
    void init() { dir.reset(new QTemporaryDir); }

    void loadKeepsLinesWithContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("loaded");
        // Line two is empty and line three only spaces, so both go; the fourth keeps its two
        // leading blanks and its trailing one.
        QTest::newRow("four lines") << QByteArray("first@example.test\r\n\r\n   \r\n  second@example.test \r\n")
                                    << QStringLiteral("first@example.test\r\n  second@example.test \r\n");
        QTest::newRow("no final line end")
            << QByteArray("a@x.test\r\nb@x.test") << QStringLiteral("a@x.test\r\nb@x.test\r\n");
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("only blank lines") << QByteArray("\r\n  \r\n\r\n") << QString();
        QTest::newRow("case kept") << QByteArray("Mixed@Case.TEST\r\n") << QStringLiteral("Mixed@Case.TEST\r\n");
        QTest::newRow("a tab is not a blank") << QByteArray("\t\r\n") << QStringLiteral("\t\r\n");
        QTest::newRow("bare line feeds") << QByteArray("a@x.test\n\nb@x.test\n")
                                         << QStringLiteral("a@x.test\r\nb@x.test\r\n");
        // The escape \xbc ends at the "r", which is no hex digit, so the bytes are c3 bc and then
        // "rgen".
        QTest::newRow("utf-8") << QByteArray("j\xc3\xbcrgen@x.test\r\n") << QStringLiteral("jürgen@x.test\r\n");
    }
    void loadKeepsLinesWithContent()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, loaded);
        write(content);
        QCOMPARE(UList::load(file()), loaded);
    }

    void missingFileLoadsEmpty()
    {
        QCOMPARE(UList::load(file()), QString());
        QVERIFY(!QFile::exists(file()));
    }

    void saveAddsOneLineEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("typed without final end")
            << QStringLiteral("a@x.test\r\nb@x.test") << QByteArray("a@x.test\r\nb@x.test\r\n");
        QTest::newRow("loaded form") << QStringLiteral("a@x.test\r\n") << QByteArray("a@x.test\r\n\r\n");
        QTest::newRow("blank lines kept") << QStringLiteral("a\r\n\r\n  \r\nb") << QByteArray("a\r\n\r\n  \r\nb\r\n");
        // No addresses still make a file of two bytes, not an empty one.
        QTest::newRow("empty") << QString() << QByteArray("\r\n");
        QTest::newRow("utf-8") << QStringLiteral("jürgen@x.test") << QByteArray("j\xc3\xbcrgen@x.test\r\n");
    }
    void saveAddsOneLineEnd()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        QCOMPARE(UList::save(file(), text), std::nullopt);
        QCOMPARE(read(), written);
    }

    void saveReplacesTheOldList()
    {
        // 39 bytes before, 12 after: had the file not been truncated, the end of the old list
        // would stay behind the new one.
        write("old1@x.test\r\nold2@x.test\r\nold3@x.test\r\n");
        QCOMPARE(UList::save(file(), QStringLiteral("new@x.test")), std::nullopt);
        QCOMPARE(read(), QByteArray("new@x.test\r\n"));
    }

    // The addresses are private, as the list databases are: a new file and an older
    // one readable by all are both the owner's alone after a save.
    void savedFileIsTheOwnersAlone_data()
    {
        QTest::addColumn<bool>("existedReadableByAll");
        QTest::newRow("new file") << false;
        QTest::newRow("older file readable by all") << true;
    }
    void savedFileIsTheOwnersAlone()
    {
        QFETCH(bool, existedReadableByAll);
        if (existedReadableByAll) {
            write("old@x.test\r\n");
            QVERIFY(QFile::setPermissions(file(),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        QCOMPARE(UList::save(file(), QStringLiteral("a@x.test")), std::nullopt);
        struct stat info {};
        // Asks the system for the mode itself; 0777 cuts off the file type bits, and 0600 leaves
        // reading and writing to the owner.
        QCOMPARE(::stat(QFile::encodeName(file()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        QCOMPARE(read(), QByteArray("a@x.test\r\n"));
    }

    void savedAndLoadedAgainLosesBlankLines()
    {
        QCOMPARE(UList::save(file(), QStringLiteral("a@x.test\r\n\r\n   \r\nb@x.test")), std::nullopt);
        QCOMPARE(UList::load(file()), QStringLiteral("a@x.test\r\nb@x.test\r\n"));
    }

    void failedSaveGivesItsReason()
    {
        // A folder in the file's place makes the opening fail for root too, which permissions
        // would not.
        QVERIFY(QDir().mkdir(file()));
        const std::optional<QString> failure = UList::save(file(), QStringLiteral("a@x.test"));
        QVERIFY(failure.has_value());
        QVERIFY(!failure->isEmpty());
        QVERIFY(QFileInfo(file()).isDir());
    }

    void unreadableFileLoadsEmpty()
    {
        QVERIFY(QDir().mkdir(file()));
        QCOMPARE(UList::load(file()), QString());
    }
};

PP_TEST_MAIN(TestUList)
#include "tst_ulist.moc"
