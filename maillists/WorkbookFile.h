#pragma once
#include <cstdio>

// Reads an ".xls" workbook with FreeXL (and its compound file with libgsf, for the
// worksheet it opens on and for what FreeXL leaves out: the results that formulas
// store and the error values) and writes the cells of that worksheet to `out`.
// FreeXL can crash on a damaged file, so only the reader program
// (pelicanpost-xlsread) calls this, never the program itself; WorkbookReader reads
// what it writes, as it comes:
//   "PPXL2\n", then either "E <code>\n" (the file cannot be read), or
//   "S <sheet index> <rows> <columns> <name bytes>\n<name>\n", one
//   "C <row> <column> <kind> <bytes>\n<data>\n" per cell that holds a value, row
//   after row and in each row column after column (rows and columns from 1; kinds
//   below), and ".\n".
namespace WorkbookFile {
// Cell kinds: a whole number, a number, a text, a date "yyyy-mm-dd", a date and
// time "yyyy-mm-dd hh:mm:ss", a time "hh:mm:ss", a cell FreeXL could not read
// (data: its error code), a text longer than a worksheet cell holds (data: its
// length in characters; the text itself is not sent).
enum Kind : char {
    Int = 'I',
    Double = 'D',
    Text = 'T',
    Date = 'd',
    DateTime = 'M',
    Time = 't',
    Unreadable = 'X',
    TooLong = 'L'
};
// Codes of "E" besides FreeXL's own (negative) ones.
constexpr int PasswordProtected = 1;
constexpr int NoWorksheet = 2;

// What a worksheet cell holds at most, in UTF-16 characters.
constexpr int MaxCellCharacters = 32767;
// So many bytes of UTF-8 at most for one cell's data.
constexpr int MaxCellBytes = 3 * MaxCellCharacters;

// A damaged workbook may send a library into an endless walk or allocation: the
// reader process gets this much address space (above what it holds when it starts) and
// processor time, and the program
// reports the workbook as damaged when the reader is stopped. A sound workbook of
// 65,536 rows and 7 columns needs 45 MB and a third of a second, of 30 columns 140 MB.
// The cells go out as the program takes them, so time spent waiting for it is no
// processor time.
constexpr unsigned long long MemoryLimitBytes = 1ull * 1024 * 1024 * 1024;
constexpr unsigned long long CpuLimitSeconds = 10;
// Puts those limits on the calling process; false when the system refused them.
bool limitResources();

// The process's exit status: 0 when `out` got a whole answer. Only the first
// `columns` columns of the sheet are written.
int dump(const char* path, int columns, std::FILE* out);
}
