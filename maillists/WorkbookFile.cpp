// libgsf before Qt: glib's headers name members "signals".
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include "maillists/WorkbookFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <freexl.h>
#include <sys/resource.h>

#include <cstring>
#include <optional>

namespace {
// --- Which worksheet the workbook opens on -------------------------------------
// FreeXL does not say which sheet was active when the workbook was saved, so the
// workbook's own WINDOW1 record is looked up in its stream of the compound file.

quint16 u16(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0xFFFFu;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | (p[1] << 8));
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
                m_stream.object = child; // a stream, not a storage
            else if (child)
                g_object_unref(child);
        }
    }

    bool isOpen() const { return m_stream.object != nullptr; }

    // The next record's type and data (cut short where the stream ends); false at its end.
    bool next(quint16& type, QByteArray& data)
    {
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

private:
    Unref<GsfInput> m_file;
    Unref<GsfInfile> m_ole;
    Unref<GsfInput> m_stream;
};

struct SavedSelection {
    int tab = 0;
    QStringList sheetNames; // every sheet of the workbook, in tab order
};

// The selected tab and the sheet names of the workbook's global records.
std::optional<SavedSelection> savedSelection(const char* path)
{
    WorkbookStream book(path);
    if (!book.isOpen())
        return std::nullopt;
    SavedSelection selection;
    bool window = false;
    bool biff8 = false;
    quint16 type = 0;
    QByteArray data;
    while (book.next(type, data)) {
        if (type == 0x0809) // BOF
            biff8 = u16(data, 0) == 0x0600;
        else if (type == 0x003D && data.size() >= 12) { // WINDOW1
            selection.tab = u16(data, 10);
            window = true;
        } else if (type == 0x0085 && data.size() >= 8) { // BOUNDSHEET
            const int count = uchar(data.at(6));
            QString name;
            if (biff8) {
                const bool wide = uchar(data.at(7)) & 1;
                name = wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData() + 8),
                                                 qMin<qsizetype>(count, (data.size() - 8) / 2))
                            : QString::fromLatin1(data.mid(8, count));
            } else {
                name = QString::fromLatin1(data.mid(7, count));
            }
            selection.sheetNames << name;
        } else if (type == 0x000A) { // the end of the global records
            break;
        }
    }
    if (!window)
        return std::nullopt;
    return selection;
}

QString freexlSheetName(const void* handle, int index)
{
    const char* name = nullptr;
    if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(index), &name) != FREEXL_OK || !name)
        return QString();
    return QString::fromUtf8(name);
}

int activeSheet(const char* path, const void* handle, int sheetCount)
{
    const std::optional<SavedSelection> saved = savedSelection(path);
    if (!saved || saved->tab < 0 || saved->tab >= saved->sheetNames.size())
        return 0;
    // FreeXL may leave out sheets that are no worksheets, so the name decides.
    const QString wanted = saved->sheetNames.at(saved->tab);
    for (int i = 0; i < sheetCount; ++i)
        if (freexlSheetName(handle, i) == wanted)
            return i;
    if (saved->sheetNames.size() == sheetCount)
        return saved->tab;
    return 0;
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
bool limitResources()
{
    const rlimit memory{MemoryLimitBytes, MemoryLimitBytes};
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
    const int sheet = activeSheet(path, handle, static_cast<int>(sheets));
    unsigned int rows = 0;
    unsigned short sheetColumns = 0;
    int rc = freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet));
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(handle, &rows, &sheetColumns);
    if (rc != FREEXL_OK)
        return failure(out, rc);
    const auto shown = static_cast<unsigned short>(qBound(0, columns, int(sheetColumns)));

    char head[96];
    std::snprintf(head, sizeof head, "S %d %u %u", sheet, rows, static_cast<unsigned>(sheetColumns));
    const QByteArray name = freexlSheetName(handle, sheet).toUtf8();
    writeRecord(out, head, name.constData(), name.size());
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < shown; ++c) {
            FreeXL_CellValue value{};
            rc = freexl_get_cell_value(handle, r, c, &value);
            if (rc != FREEXL_OK) {
                writeCell(out, r + 1, c + 1u, Unreadable, QByteArray::number(rc));
                continue;
            }
            switch (value.type) {
            case FREEXL_CELL_INT:
                writeCell(out, r + 1, c + 1u, Int, QByteArray::number(value.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                writeCell(out, r + 1, c + 1u, Double, QByteArray::number(value.value.double_value, 'g', 17));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                writeText(out, r + 1, c + 1u, value.value.text_value ? value.value.text_value : "");
                break;
            case FREEXL_CELL_DATE:
                writeCell(out, r + 1, c + 1u, Date, QByteArray(value.value.text_value));
                break;
            case FREEXL_CELL_DATETIME:
                writeCell(out, r + 1, c + 1u, DateTime, QByteArray(value.value.text_value));
                break;
            case FREEXL_CELL_TIME:
                writeCell(out, r + 1, c + 1u, Time, QByteArray(value.value.text_value));
                break;
            default:
                break;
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
