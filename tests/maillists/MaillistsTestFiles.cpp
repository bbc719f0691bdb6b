#include "MaillistsTestFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>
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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

void makeWorkbook(const QString& path, const QJsonObject& description)
{
    QTemporaryFile layout;
    if (!layout.open())
        throw std::runtime_error("no temporary file");
    layout.write(QJsonDocument(description).toJson());
    layout.flush();
    runPython({QStringLiteral(MAILLISTS_TEST_DIR "/make_workbook.py"), path, layout.fileName()});
}

QJsonObject oneSheet(const QJsonArray& rows)
{
    return QJsonObject{{QStringLiteral("sheets"),
                        QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Sheet1")},
                                               {QStringLiteral("rows"), rows}}}}};
}

QString fixture(const QString& name)
{
    return QStringLiteral(MAILLISTS_TEST_DIR "/") + name;
}

QJsonObject readXlsx(const QString& path)
{
    return QJsonDocument::fromJson(runPython({QStringLiteral(MAILLISTS_TEST_DIR "/read_xlsx.py"), path})).object();
}
}
