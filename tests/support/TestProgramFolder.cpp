/*
 * Gives a test its own copy of the program's databases and redirects ProgramFolder to it, putting
 * the previous path back on destruction. The helpers then open a new Connection for each call
 * through ConnStr, so they reach the files the program itself would use while the fixture lives.
 * List helpers need the list's database to exist: addList() creates it unless told not to, and
 * createListDatabase() can add it later. The ids returned by the add functions link lists,
 * messages and jobs.
 */
#include "TestProgramFolder.h"

#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <stdexcept>
#include <sys/stat.h>

namespace {
void copyOrThrow(const QString& from, const QString& to)
{
    if (!QFile::copy(from, to))
        throw std::runtime_error(("cannot copy " + from + " to " + to).toStdString());
    // QFile::copy() carries over the source's permissions, so a template installed read-only would
    // otherwise give a database that no test could write to.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}
}

QString TestProgramFolder::templateFolder()
{
    return qEnvironmentVariable("PP_TEST_PROGRAM_TEMPLATE");
}

int TestProgramFolder::modeOf(const QString& path)
{
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a
    // regular file's 0100644 comes back as 0644. Symbolic links are followed.
    return int(info.st_mode & 07777);
}

// The old path is saved before anything changes and setPath() comes last. If a copy throws, the
// destructor does not run, but the program still points at its previous folder.
TestProgramFolder::TestProgramFolder()
    : m_previous(ProgramFolder::path())
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    const QString from = templateFolder();
    copyOrThrow(from + QStringLiteral("/sys.mdb"), m_dir.filePath(QStringLiteral("sys.mdb")));
    copyOrThrow(from + QStringLiteral("/mtemplate.mdb"), m_dir.filePath(QStringLiteral("mtemplate.mdb")));
    ProgramFolder::setPath(m_dir.path());
}

TestProgramFolder::~TestProgramFolder()
{
    ProgramFolder::setPath(m_previous);
}

void TestProgramFolder::execSys(const QString& sql, const QVariantList& params)
{
    Connection c(ConnStr::sysFile());
    c.execute(sql, params);
}

QVariant TestProgramFolder::scalarSys(const QString& sql, const QVariantList& params)
{
    Connection c(ConnStr::sysFile());
    return c.scalar(sql, params);
}

void TestProgramFolder::execList(qint64 listid, const QString& sql, const QVariantList& params)
{
    Connection c(ConnStr::listFile(listid));
    c.execute(sql, params);
}

QVariant TestProgramFolder::scalarList(qint64 listid, const QString& sql, const QVariantList& params)
{
    Connection c(ConnStr::listFile(listid));
    return c.scalar(sql, params);
}

qint64 TestProgramFolder::addList(const QString& name, const QString& type, bool withDatabase)
{
    Connection c(ConnStr::sysFile());
    c.execute(QStringLiteral("insert into mlist (listname, listtype) values (?, ?)"), {name, type});
    // Must be read from the connection that did the insert, as the id belongs to that connection.
    const qint64 id = c.lastInsertId();
    if (withDatabase)
        createListDatabase(id);
    return id;
}

// An existing database is kept with its rows, so repeated calls do no harm. The source is the
// fixture's own mtemplate.mdb, so a test that alters that copy affects the lists created
// afterwards.
void TestProgramFolder::createListDatabase(qint64 listid)
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
    const QString path = ConnStr::listDatabasePath(listid);
    if (!QFile::exists(path))
        copyOrThrow(m_dir.filePath(QStringLiteral("mtemplate.mdb")), path);
}

qint64 TestProgramFolder::addRecipient(qint64 listid, const QVariantList& fields)
{
    QVariantList values = fields;
    // The statement has seven placeholders, so short input is padded with Nulls and long input is
    // cut by mid(). Two fields, for example, get five Nulls.
    while (values.size() < 7)
        values << QVariant();
    Connection c(ConnStr::listFile(listid));
    c.execute(QStringLiteral("insert into email (email, fname, lname, title, contact, company, memo) "
                             "values (?, ?, ?, ?, ?, ?, ?)"),
              values.mid(0, 7));
    return c.lastInsertId();
}

void TestProgramFolder::addRecipients(qint64 listid, int count, const QString& domain)
{
    Connection c(ConnStr::listFile(listid));
    // One transaction for the whole batch spares a commit per row, which matters for large counts.
    // Numbering starts at 1: a count of 2 gives user1 and user2 with First1, Last1 and First2,
    // Last2; a count of 0 adds no rows.
    Transaction t(c);
    for (int i = 1; i <= count; ++i)
        c.execute(QStringLiteral("insert into email (email, fname, lname) values (?, ?, ?)"),
                  {QStringLiteral("user%1@%2").arg(i).arg(domain), QStringLiteral("First%1").arg(i),
                   QStringLiteral("Last%1").arg(i)});
    t.commit();
}

qint64 TestProgramFolder::addMessage(const QString& subject, const QString& source, const QString& format,
                                     const QString& senderName, const QString& senderEmail)
{
    Connection c(ConnStr::sysFile());
    c.execute(QStringLiteral("insert into mmsg (subject, sendername, senderemail, replyemail, format, attach01, "
                             "attach02, attach03, source) values (?, ?, ?, '', ?, '', '', '', ?)"),
              {subject, senderName, senderEmail, format, source});
    return c.lastInsertId();
}

qint64 TestProgramFolder::addJob(const QString& name, qint64 listid, qint64 msgid)
{
    Connection c(ConnStr::sysFile());
    c.execute(QStringLiteral("insert into mjob (jobname, listid, msgid) values (?, ?, ?)"), {name, listid, msgid});
    return c.lastInsertId();
}
