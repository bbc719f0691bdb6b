#include "maillists/Workbook.h"

#include "common/AppError.h"
#include "common/Ui.h"
#include "maillists/WorkbookFile.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>
#include <QUrl>

#include <freexl.h>
#include <xlsxwriter.h>

#include <cmath>
#include <memory>

namespace {
const QString kReaderSource = QStringLiteral("Workbook");
const QString kWriterSource = QStringLiteral("WorkbookWriter");

QString freexlErrorText(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("the file does not exist");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return QStringLiteral("it is not an Excel 97-2003 workbook (.xls)");
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR: return QStringLiteral("the file is incomplete or cannot be read");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("the file holds no workbook");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: return QStringLiteral("its text uses a character set that cannot be read");
    default: return QStringLiteral("the workbook is damaged");
    }
}

[[noreturn]] void readFailure(const QString& path, const QString& why, long number = ErrorNumber::FileAccess)
{
    throw AppError(number, kReaderSource, QStringLiteral("The workbook %1 cannot be read: %2.").arg(path, why));
}

// --- Cell texts ----------------------------------------------------------------

QString dateText(const char* text)
{
    const QDate date = QDate::fromString(QString::fromLatin1(text).left(10), Qt::ISODate);
    return date.isValid() ? QLocale::system().toString(date, QLocale::ShortFormat) : QString::fromUtf8(text);
}

QString dateTimeText(const char* text)
{
    const QDateTime moment = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return moment.isValid() ? QLocale::system().toString(moment, QLocale::ShortFormat) : QString::fromUtf8(text);
}

QString timeText(const char* text)
{
    const QTime time = QTime::fromString(QString::fromLatin1(text), QStringLiteral("HH:mm:ss"));
    return time.isValid() ? QLocale::system().toString(time, QLocale::ShortFormat) : QString::fromUtf8(text);
}

// --- Writing -------------------------------------------------------------------

QString writerFailure(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}
}

// ===============================================================================

namespace Workbook {
QString numberText(double value)
{
    // Beyond 2^53 not every digit of a whole number is meaningful.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        return QString::number(value == 0 ? 0.0 : value, 'f', 0);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString temporaryFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder || !folder->isValid() || !QFileInfo(folder->path()).isDir()) {
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pelicanpost-XXXXXX"));
        // The desktop's spreadsheet program may still be reading a workbook after we end.
        folder->setAutoRemove(false);
        if (!folder->isValid())
            throw AppError(ErrorNumber::FileAccess, kWriterSource,
                           QStringLiteral("No temporary folder can be made in %1: %2")
                               .arg(QDir::tempPath(), folder->errorString()));
    }
    return folder->path();
}

void showOnDesktop(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw AppError(ErrorNumber::FileNotFound, kReaderSource,
                       QStringLiteral("The workbook %1 does not exist.").arg(path));
    if (!ui().openOnDesktop(QUrl::fromLocalFile(info.absoluteFilePath())))
        throw AppError(ErrorNumber::FileAccess, kReaderSource,
                       QStringLiteral("No spreadsheet program could open the workbook %1.").arg(path));
}
}

WorkbookReader::WorkbookReader(const QString& path, const std::function<bool()>& pause)
    : m_path(path)
{
    const QFileInfo info(path);
    if (!info.exists())
        readFailure(path, QStringLiteral("the file does not exist"), ErrorNumber::FileNotFound);
    if (!info.isFile())
        readFailure(path, QStringLiteral("it is not a file"));
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            readFailure(path, probe.errorString());
        const QByteArray start = probe.read(8);
        if (start.isEmpty())
            readFailure(path, QStringLiteral("the file is empty"));
        if (start != QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
            readFailure(path, freexlErrorText(FREEXL_INVALID_CFBF_HEADER));
    }

    // The reading library may crash on a damaged file: it runs in a process of its own.
    QProcess reader;
    reader.setStandardErrorFile(QProcess::nullDevice());
    reader.setStandardInputFile(QProcess::nullDevice());
    reader.start(readerProgram(), {QFileInfo(path).absoluteFilePath()});
    if (!reader.waitForStarted(30000))
        throw AppError(ErrorNumber::FileAccess, kReaderSource,
                       QStringLiteral("The workbook reader %1 cannot be started: %2").arg(reader.program(), reader.errorString()));
    while (!reader.waitForFinished(40)) {
        if (reader.state() == QProcess::NotRunning)
            break;
        if (pause && !pause()) {
            reader.kill();
            reader.waitForFinished(-1);
            m_aborted = true;
            return;
        }
    }
    const QByteArray answer = reader.readAllStandardOutput();
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
        readFailure(path, QStringLiteral("the workbook is damaged"));
    parse(answer);
}

WorkbookReader::~WorkbookReader() = default;

QString WorkbookReader::readerProgram()
{
    static const QString name = QStringLiteral("pelicanpost-xlsread");
    const QStringList folders{QCoreApplication::applicationDirPath(), QStringLiteral(PP_BUILD_PROGRAM_DIR)};
    for (const QString& folder : folders) {
        const QFileInfo program(folder + QLatin1Char('/') + name);
        if (program.isFile() && program.isExecutable())
            return program.absoluteFilePath();
    }
    throw AppError(ErrorNumber::FileNotFound, kReaderSource,
                   QStringLiteral("The workbook reader %1 is missing.").arg(folders.first() + QLatin1Char('/') + name));
}

void WorkbookReader::parse(const QByteArray& answer)
{
    qsizetype at = 0;
    auto damaged = [this] { readFailure(m_path, QStringLiteral("the workbook is damaged")); };
    auto line = [&]() -> QList<QByteArray> {
        const qsizetype end = answer.indexOf('\n', at);
        if (end < 0)
            damaged();
        const QList<QByteArray> words = answer.mid(at, end - at).split(' ');
        at = end + 1;
        return words;
    };
    auto data = [&](const QByteArray& length) {
        bool ok = false;
        const qsizetype size = length.toLongLong(&ok);
        if (!ok || size < 0 || at + size + 1 > answer.size() || answer.at(at + size) != '\n')
            damaged();
        const QByteArray bytes = answer.mid(at, size);
        at += size + 1;
        return bytes;
    };
    auto number = [&](const QByteArray& text) {
        bool ok = false;
        const long long value = text.toLongLong(&ok);
        if (!ok)
            damaged();
        return value;
    };

    if (line() != QList<QByteArray>{QByteArrayLiteral("PPXL1")})
        damaged();
    QList<QByteArray> words = line();
    if (words.size() == 2 && words.at(0) == "E") {
        const long long code = number(words.at(1));
        if (code == WorkbookFile::PasswordProtected)
            readFailure(m_path, QStringLiteral("it is protected by a password"));
        if (code == WorkbookFile::NoWorksheet)
            readFailure(m_path, QStringLiteral("it holds no worksheet"));
        readFailure(m_path, freexlErrorText(int(code)));
    }
    if (words.size() != 5 || words.at(0) != "S")
        damaged();
    m_sheet = int(number(words.at(1)));
    m_rows = int(number(words.at(2)));
    m_columns = int(number(words.at(3)));
    m_sheetName = QString::fromUtf8(data(words.at(4)));
    for (;;) {
        words = line();
        if (words == QList<QByteArray>{QByteArrayLiteral(".")})
            break;
        if (words.size() != 5 || words.at(0) != "C" || words.at(3).size() != 1)
            damaged();
        const long long row = number(words.at(1));
        const long long column = number(words.at(2));
        const QByteArray value = data(words.at(4));
        if (row < 1 || row > m_rows || column < 1 || column > m_columns)
            damaged();
        const quint64 key = (quint64(row) << 16) | quint64(column);
        switch (words.at(3).at(0)) {
        case WorkbookFile::Int: m_cells.insert(key, QString::number(number(value))); break;
        case WorkbookFile::Double: {
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (!ok)
                damaged();
            m_cells.insert(key, Workbook::numberText(d));
            break;
        }
        case WorkbookFile::Text: m_cells.insert(key, QString::fromUtf8(value)); break;
        case WorkbookFile::Date: m_cells.insert(key, dateText(value.constData())); break;
        case WorkbookFile::DateTime: m_cells.insert(key, dateTimeText(value.constData())); break;
        case WorkbookFile::Time: m_cells.insert(key, timeText(value.constData())); break;
        case WorkbookFile::Unreadable: m_unreadable.insert(key, int(number(value))); break;
        default: damaged();
        }
    }
}

QString WorkbookReader::cellText(int row, int column) const
{
    if (row < 1 || column < 1 || row > m_rows || column > m_columns)
        return QString();
    const quint64 key = (quint64(row) << 16) | quint64(column);
    const auto unreadable = m_unreadable.constFind(key);
    if (unreadable != m_unreadable.constEnd())
        throw AppError(ErrorNumber::FileAccess, kReaderSource,
                       QStringLiteral("The cell in row %1, column %2 of the workbook %3 cannot be read: %4.")
                           .arg(row)
                           .arg(column)
                           .arg(m_path, freexlErrorText(*unreadable)));
    return m_cells.value(key);
}

// -------------------------------------------------------------------------------

WorkbookWriter::WorkbookWriter()
{
    const QDir folder(Workbook::temporaryFolder());
    for (int n = 1;; ++n) {
        m_path = folder.filePath(QStringLiteral("Book%1.xlsx").arg(n));
        if (!QFileInfo::exists(m_path))
            break;
    }
    // Reserve the name, so a second writer of this program picks the next one.
    QFile reserve(m_path);
    if (!reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("The workbook %1 cannot be created: %2").arg(m_path, reserve.errorString()));
    reserve.close();
    // Rows go to a temporary file as they are written, so a long list needs no more memory
    // than a short one; the price is that rows must come in increasing order.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    m_workbook = workbook_new_opt(QFile::encodeName(m_path).constData(), &options);
    if (m_workbook)
        m_sheet = workbook_add_worksheet(m_workbook, nullptr);
    if (!m_workbook || !m_sheet) {
        if (m_workbook)
            workbook_close(m_workbook);
        m_workbook = nullptr;
        QFile::remove(m_path);
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("A new workbook cannot be made (not enough memory)."));
    }
}

WorkbookWriter::~WorkbookWriter()
{
    if (!m_saved && m_workbook) {
        // Nothing is kept of a workbook that was never saved.
        workbook_close(m_workbook);
        QFile::remove(m_path);
    }
}

void WorkbookWriter::checkCell(int row, int column) const
{
    if (m_saved)
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("The workbook %1 is already saved.").arg(m_path));
    if (row < 1 || row > LXW_ROW_MAX || column < 1 || column > LXW_COL_MAX)
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("A worksheet has no cell in row %1, column %2.").arg(row).arg(column));
    if (row < m_lastRow)
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("Row %1 comes after row %2 was written.").arg(row).arg(m_lastRow));
}

void WorkbookWriter::check(int error, int row, int column) const
{
    if (error != LXW_NO_ERROR)
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("The cell in row %1, column %2 cannot be written: %3.")
                           .arg(row)
                           .arg(column)
                           .arg(writerFailure(static_cast<lxw_error>(error))));
}

void WorkbookWriter::writeCell(int row, int column, const QVariant& value)
{
    checkCell(row, column);
    if (!value.isValid() || value.isNull())
        return;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        m_lastRow = row;
        check(worksheet_write_number(m_sheet, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1),
                                     value.toDouble(), nullptr),
              row, column);
        return;
    case QMetaType::QDate:
        writeText(row, column, QLocale::system().toString(value.toDate(), QLocale::ShortFormat).toUtf8());
        return;
    case QMetaType::QDateTime:
        writeText(row, column, QLocale::system().toString(value.toDateTime(), QLocale::ShortFormat).toUtf8());
        return;
    default:
        writeText(row, column, value.toString().toUtf8());
    }
}

void WorkbookWriter::writeText(int row, int column, QByteArrayView utf8)
{
    checkCell(row, column);
    if (utf8.isEmpty())
        return;
    m_lastRow = row;
    // The library wants a terminated string; most views come from one already.
    const QByteArray text = utf8.toByteArray();
    check(worksheet_write_string(m_sheet, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1),
                                 text.constData(), nullptr),
          row, column);
}

QString WorkbookWriter::save()
{
    if (m_saved)
        return m_path;
    lxw_workbook* workbook = m_workbook;
    m_workbook = nullptr;
    m_saved = true;
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR) {
        QFile::remove(m_path);
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("The workbook %1 cannot be saved: %2.").arg(m_path, writerFailure(error)));
    }
    return m_path;
}

QString WorkbookWriter::show()
{
    const QString path = save();
    Workbook::showOnDesktop(path);
    return path;
}
