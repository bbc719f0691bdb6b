#pragma once
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// A fresh program folder for one test: the installed sys.mdb and mtemplate.mdb
// copied from the build, and the program pointed at it for the fixture's life.
class TestProgramFolder {
public:
    TestProgramFolder();
    ~TestProgramFolder();
    TestProgramFolder(const TestProgramFolder&) = delete;
    TestProgramFolder& operator=(const TestProgramFolder&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.filePath(relative); }

    // Rows written straight into the databases, for tests that need data to start from.
    qint64 addList(const QString& name, const QString& type = QStringLiteral("Client"), bool withDatabase = true);
    // Creates data/m<listid>.mdb from the template when it is missing.
    void createListDatabase(qint64 listid);
    // Each recipient: email, fname, lname, title, contact, company, memo (missing values stay Null).
    qint64 addRecipient(qint64 listid, const QVariantList& fields);
    void addRecipients(qint64 listid, int count, const QString& domain = QStringLiteral("example.test"));
    qint64 addMessage(const QString& subject, const QString& source = QString(),
                      const QString& format = QStringLiteral("TEXT"),
                      const QString& senderName = QStringLiteral("Sender"),
                      const QString& senderEmail = QStringLiteral("sender@example.test"));
    qint64 addJob(const QString& name, qint64 listid, qint64 msgid);

    // Runs one statement on the system database or a list database.
    void execSys(const QString& sql, const QVariantList& params = {});
    void execList(qint64 listid, const QString& sql, const QVariantList& params = {});
    QVariant scalarSys(const QString& sql, const QVariantList& params = {});
    QVariant scalarList(qint64 listid, const QString& sql, const QVariantList& params = {});

    // The folder of the build's installed files.
    static QString templateFolder();
    // The file's permission bits (0644 and the like); -1 when it does not exist.
    static int modeOf(const QString& path);

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
