#pragma once
#include <QtTest>

// The searches by text find a text in any letter case, for every letter and not for
// A-Z alone, and take "%", "_" and "\" as themselves. One table for every search:
// the stored text, the text the user types, and whether the search finds it.
namespace FoldCases {
inline void addColumns()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");
}

// Rows named `prefix` and the case, so a test may join several tables.
inline void addRows(const QString& prefix = QString())
{
    const auto row = [&prefix](const char* name, const QString& stored, const QString& typed, bool found) {
        QTest::newRow(qPrintable(prefix + QLatin1String(name))) << stored << typed << found;
    };
    row("ASCII", QStringLiteral("Ann Smith"), QStringLiteral("aNN s"), true);
    row("umlaut, typed small", QStringLiteral("JÜRGEN SCHMIDT"), QStringLiteral("jürgen"), true);
    row("umlaut, typed in capitals", QStringLiteral("müller@example.test"), QStringLiteral("MÜLLER"), true);
    row("sharp s, typed in capitals", QStringLiteral("Hauptstraße 5"), QStringLiteral("STRASSE"), true);
    row("sharp s, stored in capitals", QStringLiteral("HAUPTSTRASSE 5"), QStringLiteral("straße"), true);
    row("Greek", QStringLiteral("Σωκράτης"), QStringLiteral("ΣΩΚΡΆΤΗΣ"), true);
    row("Greek final sigma", QStringLiteral("ΟΔΥΣΣΈΑΣ"), QStringLiteral("οδυσσέας"), true);
    row("Cyrillic, typed in capitals", QStringLiteral("пётр иванов"), QStringLiteral("ПЁТР"), true);
    row("Cyrillic, typed small", QStringLiteral("МОСКВА"), QStringLiteral("москва"), true);
    row("an accent is no other letter", QStringLiteral("Müller"), QStringLiteral("muller"), false);
    row("a quote", QStringLiteral("O'Brien"), QStringLiteral("o'b"), true);
    row("\"_\" is itself", QStringLiteral("ann_smith"), QStringLiteral("N_S"), true);
    row("\"_\" is no wildcard", QStringLiteral("annasmith"), QStringLiteral("n_s"), false);
    row("\"%\" is itself", QStringLiteral("100% Ltd"), QStringLiteral("0% l"), true);
    row("\"%\" is no wildcard", QStringLiteral("100 Ltd"), QStringLiteral("1%d"), false);
    row("\"\\\" is itself", QStringLiteral("Dept\\_Ünion"), QStringLiteral("T\\_ü"), true);
    row("\"\\\" escapes nothing", QStringLiteral("Dept_Union"), QStringLiteral("t\\_u"), false);
}
}
