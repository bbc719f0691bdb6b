/*
 * Checks the functions that keep named texts in a per-user INI file: what comes back unchanged,
 * what reads as empty, what a delete leaves, and who may open the file. Most tests write with
 * SetRegValue() and read with GetRegValue(); where both could share the same mistake, the file is
 * looked at or written through QSettings or as raw bytes. init() resets the store before each test
 * and each data row, so none of them sees values from another.
 */
#include "SettingsFixture.h"
#include "TestMain.h"
#include "settings/SetVal.h"

#include <QFileInfo>
#include <QSettings>
#include <QTest>

using namespace SetVal;

// The per-user settings store on its own, without the Options window.
class TestSetVal : public QObject {
    Q_OBJECT
private:
    SettingsFixture fixture;
    const QString key = SettingsFixture::key();

    // Owner, group and other bits, without Qt's extra "current user" ones.
    static QFileDevice::Permissions modeOf(const QString& path)
    {
        // QFileInfo reports a 0600 file of the current user as ReadOwner, WriteOwner, ReadUser and
        // WriteUser; without the mask the exact comparisons below would fail.
        return QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }

    // A second way into the same file, past the functions under test. QSettings cannot be copied;
    // the return works because the object is built in the caller's place.
    static QSettings rawStore() { return QSettings(SetVal::storeFile(), QSettings::IniFormat); }

private slots:
    void init() { fixture.reset(); }

    void missingStoreReadsEmptyAndCreatesNothing()
    {
        QVERIFY(!QFileInfo::exists(storeFile()));
        for (const char* name : {"Operator", "SMTP", "Username", "Password", "Login", "Log", "ValidateEmail"}) {
            QCOMPARE(GetRegValue(key, QString::fromLatin1(name)), QString());
            QVERIFY(!RegValueExists(key, QString::fromLatin1(name)));
        }
        QVERIFY(!QFileInfo::exists(storeFile()));
    }

    void storeFileIsThePerUserIniFile()
    {
        QCOMPARE(storeFile(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Pelicanpost/Pelicanpost.ini"));
    }

    void textsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("host") << QStringLiteral("smtp.example.test:587");
        // GetRegValue() gives an empty text for this row and for a value that is absent;
        // RegValueExists() in the test tells them apart.
        QTest::newRow("empty") << QString();
        // An INI file would lose these outer blanks if the value were not quoted, and would split
        // the next row at its comma.
        QTest::newRow("blank around") << QStringLiteral(" 1 ");
        QTest::newRow("commas") << QStringLiteral("a@x.test, b@y.test");
        // QSettings marks typed values with a leading "@", so a text that begins with one has to
        // be escaped to come back as text.
        QTest::newRow("looks like a variant") << QStringLiteral("@Variant(\\0\\0\\0\\x2)");
        QTest::newRow("at sign first") << QStringLiteral("@ByteArray(x)");
        QTest::newRow("quotes and backslashes") << QStringLiteral("say \"hi\" \\ C:\\temp;x=y");
        QTest::newRow("outside latin-1") << QStringLiteral("Jürgen € 漢字");
        QTest::newRow("line breaks") << QStringLiteral("one\r\ntwo");
    }
    void textsRoundTrip()
    {
        QFETCH(QString, text);
        SetRegValue(key, QStringLiteral("Operator"), text);
        QCOMPARE(GetRegValue(key, QStringLiteral("Operator")), text);
        QVERIFY(RegValueExists(key, QStringLiteral("Operator")));
    }

    void valuesLiveUnderTheKeyPath()
    {
        SetRegValue(key, QStringLiteral("SMTP"), QStringLiteral("mail.example.test"));
        // Each backslash of the key becomes a level: Software\Pelicanpost with SMTP is
        // Software/Pelicanpost/SMTP to QSettings.
        QCOMPARE(rawStore().value(QStringLiteral("Software/Pelicanpost/SMTP")).toString(),
                 QStringLiteral("mail.example.test"));
        QCOMPARE(GetRegValue(QStringLiteral("Software\\Other"), QStringLiteral("SMTP")), QString());
    }

    void writeReplacesOnlyThatValue()
    {
        SetRegValue(key, QStringLiteral("SMTP"), QStringLiteral("first"));
        SetRegValue(key, QStringLiteral("Username"), QStringLiteral("user"));
        SetRegValue(key, QStringLiteral("SMTP"), QStringLiteral("second"));
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")), QStringLiteral("second"));
        QCOMPARE(GetRegValue(key, QStringLiteral("Username")), QStringLiteral("user"));
    }

    void textReadsUpToItsFirstNul()
    {
        // Both "host", NUL, "rest" and "host" with a closing NUL read as "host"; the test leaves
        // open whether the cut is made on writing or on reading.
        SetRegValue(key, QStringLiteral("SMTP"), QStringLiteral("host") + QChar(0) + QStringLiteral("rest"));
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")), QStringLiteral("host"));
        SetRegValue(key, QStringLiteral("SMTP"), QStringLiteral("host") + QChar(0));
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")), QStringLiteral("host"));
    }

    void valuesOfOtherTypesReadEmpty_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("byte array") << QVariant(QByteArray("smtp.example.test"));
        QTest::newRow("list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")});
        QTest::newRow("date") << QVariant(QDate(2024, 1, 2));
        QTest::newRow("size") << QVariant(QSize(1, 2));
    }
    void valuesOfOtherTypesReadEmpty()
    {
        QFETCH(QVariant, value);
        {
            // The inner block ends the life of this QSettings, whose destructor writes the value
            // out before it is read below.
            QSettings other = rawStore();
            other.setValue(QStringLiteral("Software/Pelicanpost/Login"), value);
        }
        QVERIFY(RegValueExists(key, QStringLiteral("Login")));
        // QVariant::toString() would make text of the byte array and the date, so the stored type
        // has to be checked, not just converted.
        QCOMPARE(GetRegValue(key, QStringLiteral("Login")), QString());
    }

    void handEditedFileIsRead()
    {
        SettingsFixture::writeFile(storeFile(),
                                   "[Software]\nPelicanpost\\SMTP=mail.example.test\nPelicanpost\\Login=1\n"
                                   "Pelicanpost\\Log=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\n");
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")), QStringLiteral("mail.example.test"));
        QCOMPARE(GetRegValue(key, QStringLiteral("Login")), QStringLiteral("1"));
        // A number in Qt's typed form is not a string value.
        QCOMPARE(GetRegValue(key, QStringLiteral("Log")), QString());
    }

    void deleteRemovesTheValueOnly()
    {
        SetRegValue(key, QStringLiteral("Password"), QStringLiteral("plain"));
        SetRegValue(key, QStringLiteral("SMTP"), QStringLiteral("host"));
        DeleteRegValue(key, QStringLiteral("Password"));
        QVERIFY(!RegValueExists(key, QStringLiteral("Password")));
        QVERIFY(!SettingsFixture::storeFileBytes().contains("plain"));
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")), QStringLiteral("host"));
        DeleteRegValue(key, QStringLiteral("Password"));
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")), QStringLiteral("host"));
    }

    void createdFileAndFolderAreTheUsersAlone()
    {
        const QString folder = QFileInfo(storeFile()).absolutePath();
        // Without this the folder could be left from earlier and its mode would say nothing about
        // SetRegValue(), which has to create both.
        QDir(folder).removeRecursively();
        SetRegValue(key, QStringLiteral("SMTP"), QStringLiteral("host"));
        QCOMPARE(modeOf(storeFile()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(modeOf(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void existingFileIsMadeTheUsersAlone()
    {
        SettingsFixture::writeFile(storeFile(), "[Software]\n");
        // Mode 0644; the write has to bring it down to 0600 and still store the value.
        QFile::setPermissions(storeFile(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                  | QFileDevice::ReadOther);
        SetRegValue(key, QStringLiteral("SMTP"), QStringLiteral("host"));
        QCOMPARE(modeOf(storeFile()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")), QStringLiteral("host"));
    }

    void unwritableStoreIsSilent()
    {
        // A folder where the file should be: nothing can be written or read.
        const QString file = storeFile();
        QVERIFY(QDir().mkpath(file));
        // The failed write shows only in the value not being there afterwards.
        SetRegValue(key, QStringLiteral("SMTP"), QStringLiteral("new"));
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")), QString());
        QVERIFY(QDir(file).removeRecursively());
    }
};

PP_TEST_MAIN(TestSetVal)
#include "tst_setval.moc"
