// libgsf before Qt: glib's headers name members "signals".
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include "maillists/WorkbookFile.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <freexl.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace {
// --- The workbook's own records --------------------------------------------------
// FreeXL does not say which sheet was active when the workbook was saved, and it
// gives no cell for a formula, nor the value of an error cell: those are looked up
// in the workbook's stream of the compound file.

quint16 u16(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0xFFFFu;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

namespace Record {
constexpr quint16 Formula = 0x0006;
constexpr quint16 Eof = 0x000A;
constexpr quint16 DateMode = 0x0022;
constexpr quint16 Continue = 0x003C;
constexpr quint16 Window1 = 0x003D;
constexpr quint16 BoundSheet = 0x0085;
constexpr quint16 Xf = 0x00E0;
constexpr quint16 BoolErr = 0x0205;
constexpr quint16 String = 0x0207;
constexpr quint16 Array = 0x0221;
constexpr quint16 Table = 0x0236;
constexpr quint16 Format = 0x041E;
constexpr quint16 SharedFormula = 0x04BC;
constexpr quint16 Bof = 0x0809;
}

template <typename T>
struct Unref {
    T* object = nullptr;
    Unref() = default;
    explicit Unref(T* o)
        : object(o)
    {
    }
    Unref(const Unref&) = delete;
    Unref& operator=(const Unref&) = delete;
    ~Unref()
    {
        if (object)
            g_object_unref(object);
    }
};

// The records of the "Workbook" (or older "Book") stream, one at a time. libgsf reads
// the compound file and checks its chains, so a damaged file only ends the records.
class WorkbookStream {
public:
    explicit WorkbookStream(const char* path)
        : m_file(gsf_input_stdio_new(path, nullptr))
    {
        if (!m_file.object)
            return;
        m_ole.object = GSF_INFILE(gsf_infile_msole_new(m_file.object, nullptr));
        if (!m_ole.object)
            return;
        const int children = gsf_infile_num_children(m_ole.object);
        for (int i = 0; i < children && !m_stream.object; ++i) {
            const char* name = gsf_infile_name_by_index(m_ole.object, i);
            if (!name || (g_ascii_strcasecmp(name, "Workbook") != 0 && g_ascii_strcasecmp(name, "Book") != 0))
                continue;
            GsfInput* child = gsf_infile_child_by_index(m_ole.object, i);
            if (child && gsf_infile_num_children(GSF_INFILE(child)) < 0)
                m_stream.object = child;  // a stream, not a storage
            else if (child)
                g_object_unref(child);
        }
    }

    bool isOpen() const { return m_stream.object != nullptr; }

    // The next record's type and data (cut short where the stream ends); false at its end.
    bool next(quint16& type, QByteArray& data)
    {
        if (m_pushedBack) {
            m_pushedBack = false;
            type = m_backType;
            data = m_backData;
            return true;
        }
        if (gsf_input_remaining(m_stream.object) < 4)
            return false;
        const guint8* head = gsf_input_read(m_stream.object, 4, nullptr);
        if (!head)
            return false;
        type = quint16(head[0] | (head[1] << 8));
        const gsf_off_t length = qMin<gsf_off_t>(head[2] | (head[3] << 8), gsf_input_remaining(m_stream.object));
        data.resize(qsizetype(length));
        if (length > 0 && !gsf_input_read(m_stream.object, size_t(length), reinterpret_cast<guint8*>(data.data())))
            return false;
        return true;
    }

    // The record just read comes again at the next call of next().
    void pushBack(quint16 type, const QByteArray& data)
    {
        m_pushedBack = true;
        m_backType = type;
        m_backData = data;
    }

    // Goes to a record that begins at `offset` of the stream.
    bool seek(quint32 offset)
    {
        m_pushedBack = false;
        return gsf_input_seek(m_stream.object, gsf_off_t(offset), G_SEEK_SET) == FALSE;
    }

private:
    Unref<GsfInput> m_file;
    Unref<GsfInfile> m_ole;
    Unref<GsfInput> m_stream;
    bool m_pushedBack = false;
    quint16 m_backType = 0;
    QByteArray m_backData;
};

// How a number format shows a number: as it is, or as a date, a time or both.
enum class Moment { None, Date, Time, DateTime };

Moment builtInFormatMoment(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return Moment::Date;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return Moment::Time;
    if (id == 22)
        return Moment::DateTime;
    return Moment::None;
}

// The letters of a format's first section, outside quoted text, escapes and
// bracketed colours or locales, decide.
Moment formatMoment(const QString& format)
{
    bool date = false;
    bool time = false;
    bool month = false;  // an "m" is a month unless hours or seconds go with it
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i).toLower();
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('"')) {
            const qsizetype end = format.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? format.size() : end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = format.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = format.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            // Elapsed hours, minutes or seconds: [h], [mm], [ss].
            if (!inside.isEmpty()
                && (inside.at(0) == QLatin1Char('h') || inside.at(0) == QLatin1Char('m')
                    || inside.at(0) == QLatin1Char('s')))
                time = true;
            i = end < 0 ? format.size() : end;
        } else if (c == QLatin1Char('y') || c == QLatin1Char('d')) {
            date = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            time = true;
        } else if (c == QLatin1Char('m')) {
            month = true;
        }
    }
    if (month && !time)
        date = true;
    if (date && time)
        return Moment::DateTime;
    return date ? Moment::Date : time ? Moment::Time : Moment::None;
}

// A workbook's serial day number as FreeXL writes its dates and times.
std::optional<QByteArray> momentText(double serial, Moment moment, bool dates1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)  // beyond 9999-12-31
        return std::nullopt;
    const auto seconds = static_cast<qint64>(std::llround(serial * 86400.0));
    const qint64 day = seconds / 86400;
    const qint64 second = seconds % 86400;
    QByteArray dateText;
    if (dates1904)
        dateText = QDate(1904, 1, 1).addDays(day).toString(Qt::ISODate).toLatin1();
    else if (day == 60)
        dateText = "1900-02-29";  // the day the 1900 system counts that never was
    else
        dateText = QDate(1899, 12, day > 60 ? 30 : 31).addDays(day).toString(Qt::ISODate).toLatin1();
    char timeText[16];
    std::snprintf(timeText, sizeof timeText, "%02d:%02d:%02d", int(second / 3600), int(second / 60 % 60),
                  int(second % 60));
    switch (moment) {
    case Moment::Date: return dateText;
    case Moment::Time: return QByteArray(timeText);
    case Moment::DateTime: return dateText + ' ' + timeText;
    case Moment::None: break;
    }
    return std::nullopt;
}

QByteArray errorText(int code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#N/A";
    }
}

// What the workbook's global records say.
struct Globals {
    bool biff8 = false;
    bool window = false;
    int tab = 0;
    bool dates1904 = false;
    QStringList sheetNames;  // every sheet of the workbook, in tab order
    QList<quint32> sheetOffsets;
    QList<quint16> xfFormats;  // the number format of each cell format
    QHash<quint16, Moment> customFormats;
};

// A BIFF8 string's `count` characters, which begin at `at` of `data` with their flags
// byte and go on in CONTINUE records, each with a flags byte of its own.
QString unicodeText(WorkbookStream& book, QByteArray data, qsizetype at, int count)
{
    QString text;
    bool wide = at < data.size() && (uchar(data.at(at)) & 1) != 0;
    ++at;
    for (;;) {
        const qsizetype available = (data.size() - at) / (wide ? 2 : 1);
        const qsizetype take = qMin<qsizetype>(available, count - text.size());
        if (wide)
            text += QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData() + at), take);
        else
            text += QString::fromLatin1(data.constData() + at, take);
        if (text.size() >= count)
            break;
        quint16 type = 0;
        if (!book.next(type, data))
            break;
        if (type != Record::Continue) {
            book.pushBack(type, data);
            break;
        }
        wide = !data.isEmpty() && (uchar(data.at(0)) & 1) != 0;
        at = 1;
    }
    return text;
}

std::optional<Globals> readGlobals(WorkbookStream& book)
{
    Globals globals;
    quint16 type = 0;
    QByteArray data;
    if (!book.next(type, data) || type != Record::Bof)
        return std::nullopt;
    globals.biff8 = u16(data, 0) == 0x0600;
    while (book.next(type, data)) {
        if (type == Record::Window1 && data.size() >= 12) {
            globals.tab = u16(data, 10);
            globals.window = true;
        } else if (type == Record::DateMode && data.size() >= 2) {
            globals.dates1904 = u16(data, 0) == 1;
        } else if (type == Record::Xf && data.size() >= 4) {
            globals.xfFormats << u16(data, 2);
        } else if (type == Record::Format && data.size() >= 5 && globals.biff8) {
            globals.customFormats.insert(u16(data, 0), formatMoment(unicodeText(book, data, 4, u16(data, 2))));
        } else if (type == Record::BoundSheet && data.size() >= 8) {
            const int count = uchar(data.at(6));
            QString name;
            if (globals.biff8) {
                const bool wide = uchar(data.at(7)) & 1;
                name = wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData() + 8),
                                                 qMin<qsizetype>(count, (data.size() - 8) / 2))
                            : QString::fromLatin1(data.mid(8, count));
            } else {
                name = QString::fromLatin1(data.mid(7, count));
            }
            globals.sheetNames << name;
            globals.sheetOffsets << u32(data, 0);
        } else if (type == Record::Eof) {
            break;
        }
    }
    return globals;
}

QString freexlSheetName(const void* handle, int index)
{
    const char* name = nullptr;
    if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(index), &name) != FREEXL_OK || !name)
        return QString();
    return QString::fromUtf8(name);
}

// The tab of `globals` that FreeXL's sheet `index` is: FreeXL may leave out sheets
// that are no worksheets, so the name decides.
int globalTab(const Globals& globals, const void* handle, int index, int sheetCount)
{
    const QString name = freexlSheetName(handle, index);
    const int tab = int(globals.sheetNames.indexOf(name));
    if (tab >= 0)
        return tab;
    return globals.sheetNames.size() == sheetCount ? index : -1;
}

int activeSheet(const std::optional<Globals>& globals, const void* handle, int sheetCount)
{
    if (!globals || !globals->window || globals->tab < 0 || globals->tab >= globals->sheetNames.size())
        return 0;
    const QString wanted = globals->sheetNames.at(globals->tab);
    for (int i = 0; i < sheetCount; ++i)
        if (freexlSheetName(handle, i) == wanted)
            return i;
    if (globals->sheetNames.size() == sheetCount)
        return globals->tab;
    return 0;
}

// A cell that FreeXL leaves out or gets wrong, as it is written out.
struct Extra {
    char kind;
    QByteArray data;
};

quint64 cellKey(unsigned row, unsigned column)
{
    return (quint64(row) << 16) | column;
}

QByteArray textData(const QString& text, char& kind)
{
    if (text.size() > WorkbookFile::MaxCellCharacters) {
        kind = WorkbookFile::TooLong;
        return QByteArray::number(text.size());
    }
    kind = WorkbookFile::Text;
    return text.toUtf8();
}

// The results that the sheet's formulas were saved with, and its error cells, within
// its first `rows` rows and `columns` columns (from 0).
QHash<quint64, Extra> sheetExtras(WorkbookStream& book, const Globals& globals, quint32 offset, unsigned rows,
                                  unsigned columns)
{
    QHash<quint64, Extra> extras;
    // Older workbooks (Excel 95 and before) lay their formulas out otherwise.
    if (!globals.biff8 || !book.seek(offset))
        return extras;
    const auto numberMoment = [&globals](quint16 xf) {
        if (xf >= globals.xfFormats.size())
            return Moment::None;
        const quint16 format = globals.xfFormats.at(xf);
        const auto custom = globals.customFormats.constFind(format);
        return custom != globals.customFormats.constEnd() ? *custom : builtInFormatMoment(format);
    };
    quint16 type = 0;
    QByteArray data;
    int depth = 0;  // charts and other sheets nest their own BOF ... EOF
    std::optional<quint64> stringOwner;  // the formula whose text a STRING record gives next
    while (book.next(type, data)) {
        if (type == Record::Bof) {
            ++depth;
            continue;
        }
        if (type == Record::Eof) {
            if (--depth <= 0)
                break;
            continue;
        }
        if (depth != 1)
            continue;
        if (type == Record::SharedFormula || type == Record::Array || type == Record::Table)
            continue;  // these may stand between a formula and its text
        if (type == Record::String && stringOwner) {
            const quint64 key = *stringOwner;
            stringOwner.reset();
            const int count = u16(data, 0);
            const QString text = unicodeText(book, data, 2, count);
            if (!text.isEmpty()) {
                Extra extra{WorkbookFile::Text, {}};
                extra.data = textData(text, extra.kind);
                extras.insert(key, extra);
            }
            continue;
        }
        stringOwner.reset();
        if ((type != Record::Formula || data.size() < 14) && (type != Record::BoolErr || data.size() < 8))
            continue;
        const unsigned row = u16(data, 0);
        const unsigned column = u16(data, 2);
        if (row >= rows || column >= columns)
            continue;
        const quint64 key = cellKey(row, column);
        if (type == Record::BoolErr) {
            if (data.at(7) != 0)  // an error, not a boolean
                extras.insert(key, {WorkbookFile::Text, errorText(uchar(data.at(6)))});
            continue;
        }
        if (u16(data, 12) != 0xFFFF) {
            double value = 0;
            std::memcpy(&value, data.constData() + 6, sizeof value);
            const Moment moment = numberMoment(u16(data, 4));
            if (const auto text = momentText(value, moment, globals.dates1904)) {
                const char kind = moment == Moment::Date ? WorkbookFile::Date
                    : moment == Moment::Time             ? WorkbookFile::Time
                                                         : WorkbookFile::DateTime;
                extras.insert(key, {kind, *text});
            } else if (std::isfinite(value)) {
                extras.insert(key, {WorkbookFile::Double, QByteArray::number(value, 'g', 17)});
            }
            continue;
        }
        switch (uchar(data.at(6))) {
        case 0: stringOwner = key; break;  // the text follows in a STRING record
        case 1: extras.insert(key, {WorkbookFile::Int, QByteArray::number(uchar(data.at(8)) != 0 ? 1 : 0)}); break;
        case 2: extras.insert(key, {WorkbookFile::Text, errorText(uchar(data.at(8)))}); break;
        default: break;  // an empty text
        }
    }
    return extras;
}

// --- The answer ---------------------------------------------------------------

void writeRecord(std::FILE* out, const char* head, const char* data, qsizetype size)
{
    std::fprintf(out, "%s %lld\n", head, static_cast<long long>(size));
    std::fwrite(data, 1, static_cast<size_t>(size), out);
    std::fputc('\n', out);
}

void writeCell(std::FILE* out, unsigned int row, unsigned int column, char kind, const char* data, qsizetype size)
{
    char head[64];
    std::snprintf(head, sizeof head, "C %u %u %c", row, column, kind);
    writeRecord(out, head, data, size);
}

void writeCell(std::FILE* out, unsigned int row, unsigned int column, char kind, const QByteArray& data)
{
    writeCell(out, row, column, kind, data.constData(), data.size());
}

// FreeXL's text of a cell, or its length when it is longer than a cell can hold.
void writeText(std::FILE* out, unsigned int row, unsigned int column, const char* text)
{
    const qsizetype bytes = qsizetype(std::strlen(text));
    // Never more UTF-16 characters than UTF-8 bytes: only long texts need counting.
    if (bytes > WorkbookFile::MaxCellCharacters) {
        qsizetype characters = 0;
        for (qsizetype i = 0; i < bytes; ++i) {
            const auto c = static_cast<uchar>(text[i]);
            if ((c & 0xC0) != 0x80)
                characters += c >= 0xF0 ? 2 : 1;
        }
        if (characters > WorkbookFile::MaxCellCharacters) {
            writeCell(out, row, column, WorkbookFile::TooLong, QByteArray::number(characters));
            return;
        }
    }
    writeCell(out, row, column, WorkbookFile::Text, text, bytes);
}

int failure(std::FILE* out, int code)
{
    std::fprintf(out, "E %d\n", code);
    std::fflush(out);
    return 0;
}
}

namespace WorkbookFile {
// The address space the process holds already: its libraries, and in a build with a
// sanitizer the shadow memory it reserved before main().
unsigned long long addressSpaceInUse()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %llu kB", &kilobytes) == 1)
            break;
    std::fclose(status);
    return kilobytes * 1024;
}

bool limitResources()
{
    // The limit is room above what is mapped at the start, so a build whose sanitizer
    // reserved terabytes of shadow memory gets the same room as any other.
    const unsigned long long limit = addressSpaceInUse() + MemoryLimitBytes;
    const rlimit memory{limit, limit};
    // Past the soft limit SIGXCPU ends the process; the hard one is the kernel's backstop.
    const rlimit cpu{CpuLimitSeconds, CpuLimitSeconds + 1};
    return setrlimit(RLIMIT_AS, &memory) == 0 && setrlimit(RLIMIT_CPU, &cpu) == 0;
}

int dump(const char* path, int columns, std::FILE* out)
{
    std::fputs("PPXL2\n", out);
    gsf_init();
    const void* handle = nullptr;
    const int opened = freexl_open(path, &handle);
    if (opened != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        return failure(out, opened);
    }
    struct Close {
        const void* h;
        ~Close() { freexl_close(h); }
    } close{handle};

    unsigned int protection = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &protection) == FREEXL_OK && protection == FREEXL_BIFF_OBFUSCATED)
        return failure(out, PasswordProtected);
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return failure(out, NoWorksheet);
    WorkbookStream book(path);
    const std::optional<Globals> globals = book.isOpen() ? readGlobals(book) : std::nullopt;
    const int sheet = activeSheet(globals, handle, static_cast<int>(sheets));
    unsigned int rows = 0;
    unsigned short sheetColumns = 0;
    int rc = freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet));
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(handle, &rows, &sheetColumns);
    if (rc != FREEXL_OK)
        return failure(out, rc);
    const auto shown = static_cast<unsigned short>(qBound(0, columns, int(sheetColumns)));
    QHash<quint64, Extra> extras;
    if (globals) {
        const int tab = globalTab(*globals, handle, sheet, static_cast<int>(sheets));
        if (tab >= 0 && tab < globals->sheetOffsets.size())
            extras = sheetExtras(book, *globals, globals->sheetOffsets.at(tab), rows, shown);
    }

    char head[96];
    std::snprintf(head, sizeof head, "S %d %u %u", sheet, rows, static_cast<unsigned>(sheetColumns));
    const QByteArray name = freexlSheetName(handle, sheet).toUtf8();
    writeRecord(out, head, name.constData(), name.size());
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < shown; ++c) {
            const auto extra = extras.constFind(cellKey(r, c));
            if (extra != extras.constEnd()) {
                writeCell(out, r + 1, c + 1u, extra->kind, extra->data);
                continue;
            }
            FreeXL_CellValue value{};
            rc = freexl_get_cell_value(handle, r, c, &value);
            if (rc != FREEXL_OK) {
                writeCell(out, r + 1, c + 1u, Unreadable, QByteArray::number(rc));
                continue;
            }
            switch (value.type) {
            case FREEXL_CELL_INT: writeCell(out, r + 1, c + 1u, Int, QByteArray::number(value.value.int_value)); break;
            case FREEXL_CELL_DOUBLE:
                writeCell(out, r + 1, c + 1u, Double, QByteArray::number(value.value.double_value, 'g', 17));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                writeText(out, r + 1, c + 1u, value.value.text_value ? value.value.text_value : "");
                break;
            case FREEXL_CELL_DATE: writeCell(out, r + 1, c + 1u, Date, QByteArray(value.value.text_value)); break;
            case FREEXL_CELL_DATETIME:
                writeCell(out, r + 1, c + 1u, DateTime, QByteArray(value.value.text_value));
                break;
            case FREEXL_CELL_TIME: writeCell(out, r + 1, c + 1u, Time, QByteArray(value.value.text_value)); break;
            default: break;
            }
        }
        if (std::ferror(out))
            return 1;
    }
    std::fputs(".\n", out);
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}
}
