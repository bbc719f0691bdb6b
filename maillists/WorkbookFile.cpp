#include "maillists/WorkbookFile.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <freexl.h>

#include <optional>

namespace {
// --- Which worksheet the workbook opens on -------------------------------------
// FreeXL does not say which sheet was active when the workbook was saved, so the
// workbook's own WINDOW1 record is looked up in the compound file.

quint32 u32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint16 u16(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0xFFFFu;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | (p[1] << 8));
}

// A just-enough reader of a compound file's streams; every offset is checked,
// since the file may be damaged. nullopt whenever anything does not add up.
class CompoundFile {
public:
    explicit CompoundFile(QByteArray data)
        : m_data(std::move(data))
    {
    }

    std::optional<QByteArray> stream(const QStringList& names)
    {
        static const QByteArray signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        if (m_data.size() < 512 || !m_data.startsWith(signature))
            return std::nullopt;
        const quint16 shift = u16(m_data, 0x1E);
        const quint16 miniShift = u16(m_data, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return std::nullopt;
        m_sectorSize = 1 << shift;
        m_miniSize = 1 << miniShift;
        if (!readFat())
            return std::nullopt;
        const std::optional<QByteArray> directory = chain(u32(m_data, 0x30), -1);
        if (!directory)
            return std::nullopt;
        const quint32 cutoff = u32(m_data, 0x38);
        QByteArray miniStream;
        bool miniRead = false;
        for (qsizetype at = 0; at + 128 <= directory->size(); at += 128) {
            const int type = uchar(directory->at(at + 0x42));
            const quint16 nameBytes = u16(*directory, at + 0x40);
            if (nameBytes < 2 || nameBytes > 64)
                continue;
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(directory->constData() + at),
                                                    (nameBytes - 2) / 2);
            const quint32 start = u32(*directory, at + 0x74);
            const quint32 size = u32(*directory, at + 0x78);
            if (type == 5 && !miniRead) {
                miniRead = true;
                if (std::optional<QByteArray> root = chain(start, size))
                    miniStream = *root;
            }
            if (type != 2 || !names.contains(name, Qt::CaseInsensitive))
                continue;
            if (size < cutoff)
                return miniChain(start, size, miniStream);
            return chain(start, size);
        }
        return std::nullopt;
    }

private:
    bool sectorOk(quint32 sector) const
    {
        // The sector must begin inside the file (the last one may be cut short).
        return (qsizetype(sector) + 1) * m_sectorSize < m_data.size();
    }

    QByteArray sector(quint32 s) const
    {
        return m_data.mid((qsizetype(s) + 1) * m_sectorSize, m_sectorSize);
    }

    bool readFat()
    {
        QList<quint32> fatSectors;
        for (int i = 0; i < 109; ++i) {
            const quint32 s = u32(m_data, 0x4C + 4 * i);
            if (s < 0xFFFFFFFAu)
                fatSectors << s;
        }
        quint32 difat = u32(m_data, 0x44);
        const qsizetype perSector = m_sectorSize / 4;
        for (int guard = 0; difat < 0xFFFFFFFAu && guard < 100000; ++guard) {
            if (!sectorOk(difat))
                return false;
            const QByteArray d = sector(difat);
            for (qsizetype i = 0; i + 1 < perSector; ++i) {
                const quint32 s = u32(d, 4 * i);
                if (s < 0xFFFFFFFAu)
                    fatSectors << s;
            }
            difat = u32(d, 4 * (perSector - 1));
        }
        for (quint32 s : fatSectors) {
            if (!sectorOk(s))
                return false;
            const QByteArray f = sector(s);
            for (qsizetype i = 0; i < perSector; ++i)
                m_fat << u32(f, 4 * i);
        }
        return !m_fat.isEmpty();
    }

    // The sectors of a chain, cut to `size` bytes (or all of them for -1).
    std::optional<QByteArray> chain(quint32 start, qint64 size) const
    {
        QByteArray out;
        quint32 s = start;
        for (qsizetype steps = 0; s < 0xFFFFFFFAu; ++steps) {
            if (steps > m_fat.size() || !sectorOk(s) || s >= quint32(m_fat.size()))
                return std::nullopt;
            out += sector(s);
            if (size >= 0 && out.size() >= size)
                break;
            s = m_fat.at(s);
        }
        if (size >= 0) {
            if (out.size() < size)
                return std::nullopt;
            out.truncate(size);
        }
        return out;
    }

    std::optional<QByteArray> miniChain(quint32 start, quint32 size, const QByteArray& miniStream) const
    {
        QList<quint32> miniFat;
        if (const std::optional<QByteArray> table = chain(u32(m_data, 0x3C), -1))
            for (qsizetype i = 0; i + 4 <= table->size(); i += 4)
                miniFat << u32(*table, i);
        QByteArray out;
        quint32 s = start;
        for (qsizetype steps = 0; s < 0xFFFFFFFAu && out.size() < qsizetype(size); ++steps) {
            if (steps > miniFat.size() || s >= quint32(miniFat.size())
                || (qsizetype(s) + 1) * m_miniSize > miniStream.size())
                return std::nullopt;
            out += miniStream.mid(qsizetype(s) * m_miniSize, m_miniSize);
            s = miniFat.at(s);
        }
        if (out.size() < qsizetype(size))
            return std::nullopt;
        out.truncate(size);
        return out;
    }

    QByteArray m_data;
    qsizetype m_sectorSize = 512;
    qsizetype m_miniSize = 64;
    QList<quint32> m_fat;
};

struct SavedSelection {
    int tab = 0;
    QStringList sheetNames; // every sheet of the workbook, in tab order
};

// The selected tab and the sheet names of the workbook's global records.
std::optional<SavedSelection> savedSelection(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(512) * 1024 * 1024)
        return std::nullopt;
    CompoundFile compound(file.readAll());
    const std::optional<QByteArray> book = compound.stream({QStringLiteral("Workbook"), QStringLiteral("Book")});
    if (!book)
        return std::nullopt;
    SavedSelection selection;
    bool window = false;
    bool biff8 = false;
    for (qsizetype at = 0; at + 4 <= book->size();) {
        const quint16 type = u16(*book, at);
        const quint16 length = u16(*book, at + 2);
        const QByteArray data = book->mid(at + 4, length);
        at += 4 + length;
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

int activeSheet(const QString& path, const void* handle, int sheetCount)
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

void writeRecord(std::FILE* out, const char* head, const QByteArray& data)
{
    std::fprintf(out, "%s %lld\n", head, static_cast<long long>(data.size()));
    std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), out);
    std::fputc('\n', out);
}

void writeCell(std::FILE* out, unsigned int row, unsigned int column, char kind, const QByteArray& data)
{
    char head[64];
    std::snprintf(head, sizeof head, "C %u %u %c", row, column, kind);
    writeRecord(out, head, data);
}

int failure(std::FILE* out, int code)
{
    std::fprintf(out, "E %d\n", code);
    std::fflush(out);
    return 0;
}
}

namespace WorkbookFile {
int dump(const char* path, std::FILE* out)
{
    std::fputs("PPXL1\n", out);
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
    const int sheet = activeSheet(QFile::decodeName(path), handle, static_cast<int>(sheets));
    unsigned int rows = 0;
    unsigned short columns = 0;
    int rc = freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet));
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK)
        return failure(out, rc);

    char head[96];
    std::snprintf(head, sizeof head, "S %d %u %u", sheet, rows, static_cast<unsigned>(columns));
    writeRecord(out, head, freexlSheetName(handle, sheet).toUtf8());
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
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
                writeCell(out, r + 1, c + 1u, Text, QByteArray(value.value.text_value ? value.value.text_value : ""));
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
    }
    std::fputs(".\n", out);
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}
}
