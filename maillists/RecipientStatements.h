#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>

// What the recipient browser asks of a list's email table: the columns it shows,
// the select with its search and sort, and emptying the list. No window needed.
namespace RecipientStatements {

struct Column {
    const char* caption;  // the grid's caption
    const char* item;     // the entry in the search and sort boxes
    const char* name;     // the column of email
    int sixteenths;       // the width, in sixteenths of the grid's width
};
// In the order of the select list, so entry k of the boxes (from 1) is column k.
extern const std::array<Column, 9> columns;

// "-- Search By --" or "-- Sort By --", then the nine entries.
QStringList searchItems();
QStringList sortItems();

struct Statement {
    QString sql;
    QVariantList params;
};

// Every row in the order they were added.
Statement load();
// The rows whose chosen column contains the text (letter case ignored), in the chosen
// order. Entry 0 or an empty text searches nothing; entry 0 sorts by nothing. The text
// is matched as typed: a quote, "%" or "_" stands for itself.
Statement search(int searchIndex, const QString& text, int sortIndex);

// The LIKE pattern that finds `text` anywhere, with '\' as the escape character.
QString containsPattern(const QString& text);

// Deletes every recipient of the list in one statement. Throws AppError.
void deleteAll(const QString& dbfile);
}
