/*
 * Makes the workbooks and the small file system the maillist tests need, leaving the work to
 * Python scripts and to the system's unshare and mount. A failed script or file write is thrown as
 * std::runtime_error, while a small disk that cannot be made is an empty optional, so that a test
 * can skip. For a small disk the test program starts itself again: the outer run waits and judges
 * the exit code, and the inner one knows itself by PP_SMALL_DISK in its environment.
 */
#include "MaillistsTestFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <stdexcept>

namespace {
QString python()
{
    const QString fromTest = qEnvironmentVariable("PP_SYSTEM_PYTHON");
    return fromTest.isEmpty() ? QStringLiteral("/usr/bin/python3") : fromTest;
}

QByteArray runPython(const QStringList& arguments)
{
    QProcess process;
    process.start(python(), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(("python failed: " + process.readAllStandardError()).toStdString());
    return process.readAllStandardOutput();
}
}

namespace MaillistsTestFiles {
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // write() returns the bytes accepted or -1, so a short write throws as well.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

void makeWorkbook(const QString& path, const QJsonObject& description)
{
    QTemporaryFile layout;
    if (!layout.open())
        throw std::runtime_error("no temporary file");
    layout.write(QJsonDocument(description).toJson());
    // The script opens the file by name in another process, so the buffered JSON must be handed
    // over first.
    layout.flush();
    runPython({QStringLiteral(MAILLISTS_TEST_DIR "/make_workbook.py"), path, layout.fileName()});
}

QJsonObject oneSheet(const QJsonArray& rows)
{
    return QJsonObject{
        {QStringLiteral("sheets"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Sheet1")}, {QStringLiteral("rows"), rows}}}}};
}

std::optional<SmallDiskRun> runOnSmallDisk(qint64 bytes, const QString& function)
{
    const QString unshare = QStringLiteral("unshare");
    const QStringList namespaces{QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                 QStringLiteral("--mount")};
    // A trial with the same options: a refusal, or a missing unshare (-2), means no small disk
    // here, not a failed test.
    if (QProcess::execute(unshare, namespaces + QStringList{QStringLiteral("/bin/true")}) != 0)
        return std::nullopt;
    QTemporaryDir mountPoint;
    if (!mountPoint.isValid())
        return std::nullopt;
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes smallDisk() non-empty in the child, which keeps ranOnSmallDisk() from starting yet
    // another run there.
    environment.insert(QStringLiteral("PP_SMALL_DISK"), mountPoint.path());
    run.setProcessEnvironment(environment);
    // In the shell line below "sh" fills $0, so $1 is the folder, $2 the size, $3 this program and
    // $4 the test function. exec keeps the program's own exit code.
    run.setProcessChannelMode(QProcess::MergedChannels);
    // 77: the file system could not be mounted.
    run.start(unshare,
              namespaces
                  + QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                QStringLiteral("mount -t tmpfs -o size=\"$2\" pelicanpost-test \"$1\" || exit 77; "
                                               "exec \"$3\" \"$4\""),
                                QStringLiteral("sh"), mountPoint.path(), QString::number(bytes),
                                QCoreApplication::applicationFilePath(), function});
    if (!run.waitForFinished(300000) || run.exitStatus() != QProcess::NormalExit)
        return SmallDiskRun{-1, run.readAll()};
    if (run.exitCode() == 77)
        return std::nullopt;
    return SmallDiskRun{run.exitCode(), run.readAll()};
}

QString smallDisk()
{
    return qEnvironmentVariable("PP_SMALL_DISK");
}

bool ranOnSmallDisk(qint64 bytes)
{
    if (!smallDisk().isEmpty())
        return false;
    // Just the function name is passed on, so the child runs a data-driven test with all its rows.
    const auto run = runOnSmallDisk(bytes, QString::fromLatin1(QTest::currentTestFunction()));
    if (!run)
        QTest::qSkip("no file system of a given size can be mounted here", __FILE__, __LINE__);
    else
        QTest::qVerify(run->exitCode == 0, "run->exitCode == 0", run->output.constData(), __FILE__, __LINE__);
    // qSkip and qVerify record an outcome without leaving the caller, so the test must return by
    // itself.
    return true;
}

QString fixture(const QString& name)
{
    return QStringLiteral(MAILLISTS_TEST_DIR "/") + name;
}

QJsonObject readXlsx(const QString& path)
{
    // Output that is not a JSON object gives an empty one.
    return QJsonDocument::fromJson(runPython({QStringLiteral(MAILLISTS_TEST_DIR "/read_xlsx.py"), path})).object();
}
}
