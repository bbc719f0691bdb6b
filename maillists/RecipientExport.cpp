/*
 * Writes a list's recipients out as separated text or as a workbook. ListExportRows steps through
 * the filtered rows and holds the seven fields of the current one as UTF-8 views, in the order of
 * headerNames; both writers accept such views, which have to be used before the next step.
 * ExportTextWriter gathers lines in memory and needs a call of close before an ordinary file takes
 * its place, while ExportWorkbookWriter fills cells and saves them in show. ExportPace tells its
 * caller when an interval has passed.
 */
#include "maillists/RecipientExport.h"

#include "common/AppError.h"
#include "common/Connection.h"
#include "common/Ui.h"
#include "maillists/RecipientImport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDriver>

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <future>

namespace {
const QString kListSource = QStringLiteral("ListExportRows");
// Text gathers up to this size before it is written, so the unbuffered file gets a few large
// writes instead of one for each line.
constexpr qsizetype kFlushBytes = qsizetype(256) * 1024;

[[noreturn]] void fileFailure(const QFileDevice& file, const QString& what)
{
    throw AppError(ErrorNumber::FileAccess, applicationTitle(),
                   QStringLiteral("The file %1 cannot be %2: %3").arg(file.fileName(), what, file.errorString()));
}
}

namespace RecipientExport {
QString statement(Filter filter)
{
    switch (filter) {
    // In SQL a comparison with null is not true, so rows without a status need the second
    // condition to be included.
    case Filter::Success: return QStringLiteral("select * from email where status <> 'F' or status is null");
    case Filter::Fail: return QStringLiteral("select * from email where status = 'F'");
    case Filter::All: break;
    }
    return QStringLiteral("select * from email");
}

const QStringList& headerNames()
{
    // The order has to match the column names in ListExportRows::start, since headers and fields
    // are paired by position alone.
    static const QStringList names{QStringLiteral("Email"), QStringLiteral("Firstname"), QStringLiteral("Lastname"),
                                   QStringLiteral("Title"), QStringLiteral("Contact"),   QStringLiteral("Company"),
                                   QStringLiteral("Memo")};
    return names;
}

QByteArray separatorOf(const QString& comboText)
{
    return RecipientImport::separatorOf(comboText).toUtf8();
}

QString chooseFile(const QString& directory)
{
    return ui().saveFileName(QStringLiteral("File"), directory, QStringLiteral("TXT/CSV (*.txt *.csv)"));
}
}

// --- Text ----------------------------------------------------------------------

ExportTextWriter::ExportTextWriter(const QString& path, QByteArray separator)
    : m_separator(std::move(separator))
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        // A device or a pipe: no file of its own to put in its place.
        m_file = std::make_unique<QFile>(path);
    } else {
        // QSaveFile writes to a temporary file and renames it on commit, so an existing file keeps
        // its old content until the export is complete.
        m_file = std::make_unique<QSaveFile>(path);
    }
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        fileFailure(*m_file, QStringLiteral("created"));
    m_buffer.reserve(kFlushBytes + 4096);
}

// Without a file the lines simply stay in m_buffer: writeLine never flushes, and close returns at
// once.
ExportTextWriter::ExportTextWriter(QByteArray separator)
    : m_separator(std::move(separator))
{
}

ExportTextWriter::~ExportTextWriter()
{
    // A QSaveFile not committed removes its new file; a device is written as far as it went.
    if (auto* device = qobject_cast<QFile*>(m_file.get()); device && device->isOpen()) {
        // Reached only when close has not run to its end. The result goes unchecked, as a
        // destructor must not throw the way flush does.
        device->write(m_buffer);
        device->close();
    }
}

void ExportTextWriter::writeLine(std::span<const QByteArrayView> fields)
{
    // Starts with the two bytes of the line end and counts a separator for every field, one more
    // than is written. Fields "a" and "bc" with ";" reserve 2 + 2 + 3 = 7 bytes, but "a;bc" and
    // the line end take 6; the truncate below drops the spare one.
    qsizetype size = 2;
    for (QByteArrayView field : fields)
        size += field.size() + m_separator.size();
    const qsizetype start = m_buffer.size();
    m_buffer.resize(start + size);
    char* out = m_buffer.data() + start;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            std::memcpy(out, m_separator.constData(), size_t(m_separator.size()));
            out += m_separator.size();
        }
        // An empty field may have no bytes at all to copy from.
        if (!fields[i].isEmpty())
            std::memcpy(out, fields[i].data(), size_t(fields[i].size()));
        out += fields[i].size();
    }
    *out++ = '\r';
    *out++ = '\n';
    m_buffer.truncate(out - m_buffer.constData());
    if (m_file && m_buffer.size() >= kFlushBytes)
        flush();
}

void ExportTextWriter::writeLine(const QStringList& fields)
{
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(fields.size()));
    for (const QString& field : fields)
        bytes.push_back(field.toUtf8());
    // The views point into `bytes`, which therefore has to live until writeLine has copied them.
    const std::vector<QByteArrayView> views(bytes.begin(), bytes.end());
    writeLine(views);
}

void ExportTextWriter::flush()
{
    // A disk that fills up takes part of a write without a word; the next write says why.
    for (qsizetype done = 0; done < m_buffer.size();) {
        const qint64 written = m_file->write(m_buffer.constData() + done, m_buffer.size() - done);
        if (written <= 0)
            fileFailure(*m_file, QStringLiteral("written"));
        done += qsizetype(written);
    }
    m_buffer.clear();
}

void ExportTextWriter::close()
{
    // Makes a second call harmless, as both commit and close leave the file no longer open.
    if (!m_file || !m_file->isOpen())
        return;
    flush();
    if (auto* save = qobject_cast<QSaveFile*>(m_file.get())) {
        // The rename happens here, so a failure at this point still leaves the earlier file in
        // place.
        if (!save->commit())
            fileFailure(*m_file, QStringLiteral("written"));
        return;
    }
    m_file->close();
    if (m_file->error() != QFileDevice::NoError)
        fileFailure(*m_file, QStringLiteral("written"));
}

// --- Workbook ------------------------------------------------------------------

ExportWorkbookWriter::ExportWorkbookWriter()
{
    const QStringList& names = RecipientExport::headerNames();
    // Rows and columns count from 1, and row 1 holds the headers.
    for (int k = 0; k < names.size(); ++k)
        m_book.writeText(1, k + 1, names.at(k).toUtf8());
}

void ExportWorkbookWriter::writeRow(int recipient, std::span<const QByteArrayView> fields)
{
    // Recipients count from 1 too: the first goes to row 2, below the headers, and number 0 would
    // overwrite them.
    for (size_t k = 0; k < fields.size(); ++k)
        m_book.writeText(recipient + 1, int(k) + 1, fields[k]);
}

void ExportWorkbookWriter::show()
{
    // Packing a long workbook takes a second or more: the window keeps answering meanwhile.
    std::future<void> saving = std::async(std::launch::async, [this] { m_book.save(); });
    // Events are handled between waits of at most 20 ms. The workbook belongs to the other thread
    // until the loop ends, so no handler run from here may write to it.
    while (saving.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        QCoreApplication::processEvents();
    // Rethrows whatever save threw on its thread, so a failed workbook is not shown.
    saving.get();
    m_book.show();
}

// --- The rows of a list --------------------------------------------------------

ListExportRows::ListExportRows(Connection& list, RecipientExport::Filter filter)
    : m_list(list)
    , m_fields(7)
{
    // The variant holds a pointer to the driver's sqlite3 handle, and the type name is checked
    // before the cast. The handle stays the connection's own and is not closed here.
    const QVariant handle = list.database().driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_db = *static_cast<sqlite3* const*>(handle.data());
    if (!m_db)
        throw AppError(ErrorNumber::CantOpen, kListSource, QStringLiteral("The list database is not open."));

    // The destructor does not run for an object whose constructor throws, so the statement and the
    // transaction are ended here.
    try {
        start(filter);
    } catch (...) {
        finish();
        throw;
    }
}

void ListExportRows::start(RecipientExport::Filter filter)
{
    // The count and the rows are read in one transaction, so they agree.
    m_list.beginTransaction();
    // Set only after the begin has succeeded, so that finish does not commit a transaction that
    // was never opened.
    m_inTransaction = true;
    const QString sql = RecipientExport::statement(filter);
    // Wrapping the same statement applies the same filter to the count as to the rows.
    m_total = m_list.scalar(QStringLiteral("select count(*) from (%1)").arg(sql)).toLongLong();
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_rows, nullptr) != SQLITE_OK)
        fail(sql);
    const int count = sqlite3_column_count(m_rows);
    static const char* const names[7] = {"email", "fname", "lname", "title", "contact", "company", "memo"};
    // "select *" gives the columns in table order, so each field is looked up by name, ignoring
    // case. In a table of mid, email, fname, the email field gets column 1 and fname column 2.
    for (int k = 0; k < 7; ++k) {
        m_columns[k] = -1;
        for (int c = 0; c < count; ++c)
            if (sqlite3_stricmp(sqlite3_column_name(m_rows, c), names[k]) == 0)
                m_columns[k] = c;
        if (m_columns[k] < 0)
            throw AppError(ErrorNumber::NoSuchField, kListSource,
                           QStringLiteral("The list's email table has no column %1.").arg(QLatin1String(names[k])));
    }
}

void ListExportRows::finish()
{
    // The statement goes before the commit, so no read is still open on it. Finalizing null does
    // nothing, and with the flag cleared as well a second call has no effect.
    sqlite3_finalize(m_rows);
    m_rows = nullptr;
    if (m_inTransaction) {
        m_inTransaction = false;
        try {
            m_list.commit();
        } catch (const AppError&) {
            // Nothing was written: a read that cannot end cleanly loses nothing.
        }
    }
}

ListExportRows::~ListExportRows()
{
    finish();
}

bool ListExportRows::next()
{
    const int rc = sqlite3_step(m_rows);
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        fail(QString::fromUtf8(sqlite3_sql(m_rows)));
    for (int k = 0; k < 7; ++k) {
        // The text is fetched before its length, because the fetch may convert the value and
        // change its size. SQLite owns the bytes and may free them at the next step or finalize,
        // so a caller that keeps a field must copy it. A null gives an empty view.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_rows, m_columns[k]));
        m_fields[size_t(k)] = text ? QByteArrayView(text, sqlite3_column_bytes(m_rows, m_columns[k]))
                                   : QByteArrayView();
    }
    return true;
}

void ListExportRows::fail(const QString& what) const
{
    // Reads SQLite's code and message from the connection, so it has to be called before another
    // statement runs there and replaces them.
    throw AppError(
        sqlite3_errcode(m_db), kListSource,
        QStringLiteral("%1 (in %2, statement: %3)").arg(QString::fromUtf8(sqlite3_errmsg(m_db)), m_list.path(), what));
}

// --- Pace ----------------------------------------------------------------------

bool ExportPace::due()
{
    if (m_clock.elapsed() < intervalMs)
        return false;
    // The next interval counts from this call, so a late caller gets one true and not several to
    // catch up.
    m_clock.restart();
    return true;
}
