/*
 * Qt Test cases that pin how message body text is imported, held in a QPlainTextEdit, edited and
 * copied out, with smaller checks on line numbers, insertable tokens and lock-key states. The
 * central rule is that a body must come back with exactly the line ends it was given, although the
 * box itself knows only block breaks. To that end a BodyLineEnds is attached to the box's document
 * before any text goes in, and tests set, edit and read the body through it. Import differs on
 * purpose, since it turns each kind of line end into CR LF.
 */
#include "messages/BodyLineEnds.h"
#include "messages/BodyText.h"
#include "messages/KeyIndicators.h"
#include "TestMain.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QtTest>

// Qt Test calls the private slots in the order they are declared and pairs each test with the slot
// of the same name plus _data, running it once per row. A renamed test therefore needs its data
// slot renamed too. The class has no fields, so each test builds its own box.
class TestBodyText : public QObject {
    Q_OBJECT
private slots:
    void importedFile_data();
    void importedFile();
    void importedFileNotUtf8_data();
    void importedFileNotUtf8();
    void importedFileOfSeveralMegabytes();
    void boxKeepsLineEnds_data();
    void boxKeepsLineEnds();
    void newTextOverAnOldOne_data();
    void newTextOverAnOldOne();
    void editsKeepLineEnds_data();
    void editsKeepLineEnds();
    void typedKeysKeepLineEnds();
    void severalMegabytesWithLineFeedsLoadQuickly();
    void lineNumbersGroupThousands_data();
    void lineNumbersGroupThousands();
    void lineNumbersFollowTheLocale();
    void tokenMenu_data();
    void tokenMenu();
    void tokenReplacesSelection();
    void tokenGoesToCaret();
    void clipboardTextEndsLinesInLineFeeds();
    void lockStatesFromNativeModifiers_data();
    void lockStatesFromNativeModifiers();
};

// A non-empty file comes out with CR LF after each line, including a last line that had no end,
// while an empty file stays empty and gains no line. In byte literals a \x escape swallows all hex
// digits that follow, so the next character must not be 0-9 or a-f; "\xbfhi" works because h is
// not a hex digit.
void TestBodyText::importedFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("body");
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("CR LF lines") << QByteArray("one\r\ntwo\r\n") << QStringLiteral("one\r\ntwo\r\n");
    QTest::newRow("last line without end") << QByteArray("one\r\ntwo") << QStringLiteral("one\r\ntwo\r\n");
    QTest::newRow("LF alone ends a line") << QByteArray("a\nb\nc\n") << QStringLiteral("a\r\nb\r\nc\r\n");
    QTest::newRow("LF lines with an empty one") << QByteArray("a\n\nb") << QStringLiteral("a\r\n\r\nb\r\n");
    QTest::newRow("CR alone ends a line") << QByteArray("a\rb\r") << QStringLiteral("a\r\nb\r\n");
    // Only a CR directly followed by LF counts as a pair. The first CR here ends line "a", then CR
    // LF ends an empty line, giving two ends and not three.
    QTest::newRow("CR then CR LF") << QByteArray("a\r\r\nb") << QStringLiteral("a\r\n\r\nb\r\n");
    // The reverse order is no pair, so LF and CR each end a line and an empty line appears between
    // a and b.
    QTest::newRow("LF CR") << QByteArray("a\n\rb") << QStringLiteral("a\r\n\r\nb\r\n");
    QTest::newRow("one empty line") << QByteArray("\r\n") << QStringLiteral("\r\n");
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n\r\n") << QStringLiteral("\r\n\r\n\r\n");
    QTest::newRow("UTF-8") << QByteArray("Zo\xc3\xab \xe2\x9c\x93\r\n") << QStringLiteral("Zoë ✓\r\n");
    // The three bytes of the mark are dropped and must not reach the body as U+FEFF.
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbfhi") << QStringLiteral("hi\r\n");
}

void TestBodyText::importedFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, body);
    QCOMPARE(BodyText::fromImportedFile(file), body);
}

// The result is the 1-based number of the first line holding bytes that are not UTF-8, and 0 means
// that the whole file decodes. LF, CR LF and lone CR must each count as one line, or the number
// would point at the wrong place.
void TestBodyText::importedFileNotUtf8_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("line");
    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("UTF-8 with a byte order mark")
        << QByteArray("\xef\xbb\xbfZo\xc3\xab\r\n\xf0\x9f\x98\x80") << qint64(0);
    QTest::newRow("Latin-1 in line 1") << QByteArray("caf\xe9 cr\xe8me") << qint64(1);
    QTest::newRow("Latin-1 after CR LF lines") << QByteArray("a\r\nb\r\nc\xe9\r\n") << qint64(3);
    QTest::newRow("LF lines count") << QByteArray("a\nb\n\xe9") << qint64(3);
    QTest::newRow("lone CR lines count") << QByteArray("a\rb\r\xe9") << qint64(3);
    // 0xe2 announces a three-byte character but the file stops after two, so an unfinished tail
    // has to be reported as well.
    QTest::newRow("ends inside a character") << QByteArray("ab\r\n\xe2\x9c") << qint64(2);
    QTest::newRow("cut before a line end") << QByteArray("ab\xe2\x9c\r\nok") << qint64(1);
    // Two bytes that would spell "/" in a longer form than needed; UTF-8 forbids this, so a
    // decoder that merely combines the bits would wrongly accept it.
    QTest::newRow("overlong form") << QByteArray("\xc0\xaf") << qint64(1);
    // These bytes would decode to U+D800, half of a surrogate pair, which UTF-8 may not encode.
    QTest::newRow("surrogate half") << QByteArray("ok\n\xed\xa0\x80") << qint64(2);
}

void TestBodyText::importedFileNotUtf8()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, line);
    QCOMPARE(BodyText::firstLineNotUtf8(file), line);
}

// Guards against an import whose cost grows faster than the file. Each line is 72 bytes, so the
// loop stops after 116509 lines, just past 8 MiB.
void TestBodyText::importedFileOfSeveralMegabytes()
{
    QByteArray file;
    const QByteArray line = QByteArray(70, 'x') + "\r\n";
    while (file.size() < 8 * 1024 * 1024)
        file += line;
    QElapsedTimer timer;
    timer.start();
    const QString body = BodyText::fromImportedFile(file);
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    // The sizes can be compared directly because the input is ASCII, one byte per QChar, and
    // already has CR LF throughout, so nothing is added or removed.
    QCOMPARE(body.size(), file.size());
    QVERIFY(body.endsWith(QStringLiteral("x\r\n")));
}

// The lines column is the number of blocks expected in the box: the breaks plus one, so even an
// empty body has 1.
void TestBodyText::boxKeepsLineEnds_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("lines");
    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("one line") << QStringLiteral("hello") << 1;
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n") << 3;
    QTest::newRow("line feeds alone") << QStringLiteral("a\nb\nc\n\r\n") << 5;
    QTest::newRow("mixed") << QStringLiteral("<p>\n x\r\n</p>\n") << 4;
    QTest::newRow("empty lines of both kinds") << QStringLiteral("\n\r\n\n\r\n") << 5;
    // QTextDocument::toPlainText() turns a no-break space into an ordinary one, so a body read
    // back that way would fail this row.
    QTest::newRow("blanks, tab and no-break space") << QStringLiteral("a\u00a0 b\t\r\n") << 2;
    QTest::newRow("carriage returns alone") << QStringLiteral("a\rb\r") << 3;
    QTest::newRow("CR before CR LF") << QStringLiteral("a\r\r\n") << 3;
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029c") << 3;
    // Five ends in a row, CR LF, LF, CR, U+2028 and U+2029, then x make six lines. The LF before
    // the CR is an end of its own.
    QTest::newRow("every kind") << QStringLiteral("\r\n\n\r\u2028\u2029x") << 6;
    // The box breaks its lines at the two frame marks as well.
    QTest::newRow("frame marks") << QStringLiteral("a\ufdd0b\nc\ufdd1d\r\ne") << 5;
}

void TestBodyText::boxKeepsLineEnds()
{
    QFETCH(QString, body);
    QFETCH(int, lines);
    QPlainTextEdit box;
    // Declared after the box, so it is destroyed first, while the document it was given still
    // exists.
    BodyLineEnds ends(box.document());
    ends.setText(body);
    QCOMPARE(box.document()->blockCount(), lines);
    QCOMPARE(ends.text(), body);
}

// Each row sets one body over another, chosen so that the two share text at the start, at the end
// or throughout. An update that touches only the differing part must still end up with the new
// line ends.
void TestBodyText::newTextOverAnOldOne_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The letters and the number of lines are equal, so comparing block texts alone would find no
    // change and leave the old ends in place.
    QTest::newRow("only the line ends differ") << "a\nb\r\nc\rd"
                                               << "a\r\nb\nc\u2028d";
    QTest::newRow("a letter more") << "one\ntwo\r\nthree"
                                   << "one\ntwXo\r\nthree";
    QTest::newRow("a line more") << "one\ntwo\r\nthree"
                                 << "one\ntwo\n2b\r\nthree";
    QTest::newRow("a line less") << "one\ntwo\r\nthree\n"
                                 << "one\nthree\n";
    // Both characters begin with the high surrogate D83D and differ only in the low one, DE00
    // against DE01. A replacement that starts at the first differing code unit would split the
    // pair.
    QTest::newRow("one half of a surrogate pair") << "a\U0001F600b\nc"
                                                  << "a\U0001F601b\nc";
    QTest::newRow("to empty") << "a\nb"
                              << "";
    QTest::newRow("from empty") << ""
                                << "a\nb";
    QTest::newRow("all different") << "abc\n"
                                   << "xyz\r\n";
    QTest::newRow("the same") << "a\nb\r\n"
                              << "a\nb\r\n";
    QTest::newRow("a typed line break replaced") << "x\u2028y"
                                                 << "x\ny";
}

void TestBodyText::newTextOverAnOldOne()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QPlainTextEdit box;
    BodyLineEnds ends(box.document());
    ends.setText(before);
    ends.setText(after);
    QCOMPARE(ends.text(), after);
    QPlainTextEdit fresh;
    BodyLineEnds freshEnds(fresh.document());
    freshEnds.setText(after);
    // The document must depend on the last text alone, so it is compared with a box that never
    // held the old one. Raw text is used because the plain form would hide differences such as
    // no-break spaces.
    QCOMPARE(box.document()->toRawText(), fresh.document()->toRawText());
}

// A break that survives an edit keeps its kind, and a new one becomes CR LF. Splitting "abc\nxyz"
// after the a gives "a\r\nbc\nxyz": the new break ends the first piece and the old LF stays with
// the tail.
void TestBodyText::editsKeepLineEnds_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    // Positions count a line break as one character.
    QTest::newRow("Enter inside a line-feed line") << "abc\nxyz" << 1 << 1 << "\n"
                                                   << "a\r\nbc\nxyz";
    // The new break goes in before the old one, so "abc" gets CR LF and the LF now ends the empty
    // line after it.
    QTest::newRow("Enter at the end of a line-feed line") << "abc\nxyz" << 3 << 3 << "\n"
                                                          << "abc\r\n\nxyz";
    QTest::newRow("Enter at the start of a line-feed line") << "abc\nxyz" << 0 << 0 << "\n"
                                                            << "\r\nabc\nxyz";
    QTest::newRow("Enter inside a CR LF line") << "abc\r\nxyz" << 2 << 2 << "\n"
                                               << "ab\r\nc\r\nxyz";
    QTest::newRow("Enter in the last line") << "abc\nxyz" << 5 << 5 << "\n"
                                            << "abc\nx\r\nyz";
    QTest::newRow("join a line-feed line with the next") << "abc\nxyz\r\nend" << 3 << 4 << ""
                                                         << "abcxyz\r\nend";
    // Positions 3 to 4 cover the whole CR LF. Its end goes with it, and the joined line takes the
    // LF of the second line.
    QTest::newRow("join a CR LF line with a line-feed line") << "abc\r\nxyz\nend" << 3 << 4 << ""
                                                             << "abcxyz\nend";
    QTest::newRow("paste lines into a line-feed line") << "abc\nxyz" << 1 << 2 << "1\n2\n3"
                                                       << "a1\r\n2\r\n3c\nxyz";
    // Positions 1 to 7 cover "b", LF, "cd", CR LF and "e". Both of those breaks vanish, the typed
    // one becomes CR LF, and the LF after "f" is untouched.
    QTest::newRow("replace across lines") << "ab\ncd\r\nef\ngh" << 1 << 7 << "Q\nR"
                                          << "aQ\r\nRf\ngh";
    QTest::newRow("type a letter") << "ab\ncd" << 1 << 1 << "X"
                                   << "aXb\ncd";
    QTest::newRow("delete everything") << "ab\ncd\n"
                                       << 0 << 6 << ""
                                       << "";
    QTest::newRow("Enter inside a lone-CR line") << "abc\rxyz" << 1 << 1 << "\n"
                                                 << "a\r\nbc\rxyz";
    QTest::newRow("Enter inside a U+2028 line") << "abc\u2028xyz" << 1 << 1 << "\n"
                                                << "a\r\nbc\u2028xyz";
    QTest::newRow("type into a U+2029 line") << "abc\u2029xyz" << 3 << 3 << "!"
                                             << "abc!\u2029xyz";
    QTest::newRow("join a lone-CR line with the next") << "ab\rcd\u2029ef" << 2 << 3 << ""
                                                       << "abcd\u2029ef";
}

void TestBodyText::editsKeepLineEnds()
{
    QFETCH(QString, body);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QPlainTextEdit box;
    BodyLineEnds ends(box.document());
    ends.setText(body);
    QTextCursor cursor(box.document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    // insertText() removes the selection first, so the rows with empty typed text are pure
    // deletions.
    cursor.insertText(typed);
    QCOMPARE(ends.text(), result);
}

void TestBodyText::typedKeysKeepLineEnds()
{
    QPlainTextEdit box;
    BodyLineEnds ends(box.document());
    ends.setText(QStringLiteral("one\ntwo\nthree"));
    box.show();
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(5);  // t|wo
    // textCursor() returns a copy, so the moved caret has no effect on the box until it is set
    // back.
    box.setTextCursor(cursor);
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(ends.text(), QStringLiteral("one\nt\r\nwo\nthree"));
    // Removing the new CR LF rejoins "t" and "wo", and the line has its LF again because that end
    // stayed with the second half.
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(ends.text(), QStringLiteral("one\ntwo\nthree"));
    // Shift+Return makes the box insert a line separator, U+2028, instead of a new block. A typed
    // one must read back as CR LF, whereas a U+2028 that came in through setText() is kept.
    QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(ends.text(), QStringLiteral("one\nt\r\nwo\nthree"));
    // This empties the document without going through BodyLineEnds, which must not apply ends of
    // the old text to what is typed next.
    box.clear();
    QTest::keyClicks(&box, QStringLiteral("x"));
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClicks(&box, QStringLiteral("y"));
    QCOMPARE(ends.text(), QStringLiteral("x\r\ny"));
}

// The body is 70423 lines of 71 characters, all ending in a bare LF, so an end other than CR LF
// has to be remembered for each line without slowing the load.
void TestBodyText::severalMegabytesWithLineFeedsLoadQuickly()
{
    QString body;
    const QString line = QString(70, QLatin1Char('y')) + QLatin1Char('\n');
    while (body.size() < 5 * 1000 * 1000)
        body += line;
    QPlainTextEdit box;
    box.resize(600, 400);
    box.show();
    BodyLineEnds ends(box.document());
    QElapsedTimer timer;
    timer.start();
    ends.setText(body);
    // Paints at once, so the measured time includes laying out and drawing the visible lines; a
    // mere update() would leave that work until after the timer is read.
    box.repaint();
    const qint64 shown = timer.elapsed();
    QVERIFY2(shown < 3000, qPrintable(QString::number(shown)));
    QCOMPARE(box.document()->blockCount(), body.count(QLatin1Char('\n')) + 1);
    QCOMPARE(ends.text(), body);
}

// The bar marks where the group separator goes, since the actual character depends on the locale
// the tests run under.
void TestBodyText::lineNumbersGroupThousands_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("digits");
    QTest::newRow("1") << qint64(1) << "1";
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1|000";
    QTest::newRow("1001") << qint64(1001) << "1|001";
    QTest::newRow("123456") << qint64(123456) << "123|456";
    QTest::newRow("1234567") << qint64(1234567) << "1|234|567";
}

void TestBodyText::lineNumbersGroupThousands()
{
    QFETCH(qint64, number);
    QFETCH(QString, digits);
    const QString separator = QLocale().groupSeparator();
    QString expected = digits;
    expected.replace(QLatin1Char('|'), separator);
    QCOMPARE(BodyText::lineNumber(number), expected);
    QCOMPARE(BodyText::currentLineText(number), QStringLiteral("Current Line:") + expected);
    QCOMPARE(BodyText::totalLineText(number), QStringLiteral("Total Line:") + expected);
}

void TestBodyText::lineNumbersFollowTheLocale()
{
    // A default-constructed QLocale takes the current default, so it has to be created before
    // setDefault() is called.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(BodyText::totalLineText(1000), QStringLiteral("Total Line:1.000"));
    QLocale::setDefault(QLocale::c());
    // The C locale leaves grouping out by default; the line status groups all the same.
    QCOMPARE(BodyText::totalLineText(12345), QStringLiteral("Total Line:12,345"));
    // The default locale is shared by the whole process and later tests use it too.
    QLocale::setDefault(before);
}

// The index column fixes the order of the tokens as well as their content. The inserted text
// cannot be derived from the caption: "Insert Date" yields SEND_DATE, while the others use the
// caption's word in capitals.
void TestBodyText::tokenMenu_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("date") << 0 << "Insert Date"
                          << "mDate"
                          << "%%SEND_DATE%%";
    QTest::newRow("email") << 1 << "Insert Email"
                           << "mEmail"
                           << "%%EMAIL%%";
    QTest::newRow("first") << 2 << "Insert Firstname"
                           << "mFirstname"
                           << "%%FIRSTNAME%%";
    QTest::newRow("last") << 3 << "Insert Lastname"
                          << "mLastname"
                          << "%%LASTNAME%%";
    QTest::newRow("title") << 4 << "Insert Title"
                           << "mTitle"
                           << "%%TITLE%%";
    QTest::newRow("contact") << 5 << "Insert Contact"
                             << "mContact"
                             << "%%CONTACT%%";
    QTest::newRow("company") << 6 << "Insert Company"
                             << "mCompany"
                             << "%%COMPANY%%";
    QTest::newRow("memo") << 7 << "Insert Memo"
                          << "mMemo"
                          << "%%MEMO%%";
}

void TestBodyText::tokenMenu()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(QString, key);
    QFETCH(QString, text);
    const BodyText::Token& token = BodyText::tokens().at(static_cast<size_t>(index));
    QCOMPARE(QString::fromLatin1(token.caption), caption);
    QCOMPARE(QString::fromLatin1(token.key), key);
    QCOMPARE(token.text(), text);
}

void TestBodyText::tokenReplacesSelection()
{
    QPlainTextEdit box;
    BodyLineEnds ends(box.document());
    ends.setText(QStringLiteral("Dear NAME,\r\nhello"));
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(5);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
    BodyText::insertAtCaret(box, QStringLiteral("%%FIRSTNAME%%"));
    QCOMPARE(ends.text(), QStringLiteral("Dear %%FIRSTNAME%%,\r\nhello"));
    // The selection started at 5 and the token has 13 characters, so the caret must stand right
    // after it, at 18.
    QCOMPARE(box.textCursor().position(), 5 + 13);
    QVERIFY(!box.textCursor().hasSelection());
}

// Here the box has no BodyLineEnds, so insertAtCaret() must work on a plain box too. With nothing
// selected, the text goes between a and b and replaces nothing.
void TestBodyText::tokenGoesToCaret()
{
    QPlainTextEdit box;
    box.setPlainText(QStringLiteral("ab"));
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(1);
    box.setTextCursor(cursor);
    BodyText::insertAtCaret(box, QStringLiteral("%%MEMO%%"));
    QCOMPARE(box.toPlainText(), QStringLiteral("a%%MEMO%%b"));
}

void TestBodyText::clipboardTextEndsLinesInLineFeeds()
{
    QPlainTextEdit box;
    BodyLineEnds ends(box.document());
    ends.setText(QStringLiteral("one\r\ntwo\nthree\r\nfour"));
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(1);
    // Each break counts as one position whatever its kind, so 1 to 15 runs from the n of "one"
    // through the f of "four". Both CR LF ends in that range must come out as a single LF.
    cursor.setPosition(15, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
    QCOMPARE(BodyText::clipboardText(box), QStringLiteral("ne\ntwo\nthree\nf"));
}

// The same bits are expected for xcb and wayland: 0x02 for Caps Lock and 0x10 for Num Lock. Any
// other platform name tested must give "not known" rather than "off", even with both bits set.
void TestBodyText::lockStatesFromNativeModifiers_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<quint32>("modifiers");
    QTest::addColumn<int>("caps");  // -1 not known, 0 off, 1 on
    QTest::addColumn<int>("num");
    QTest::newRow("xcb none") << "xcb" << quint32(0) << 0 << 0;
    QTest::newRow("xcb caps") << "xcb" << quint32(0x02) << 1 << 0;
    QTest::newRow("xcb num") << "xcb" << quint32(0x10) << 0 << 1;
    // 0x17 is 0x10 + 0x04 + 0x02 + 0x01; the Control and Shift bits must not disturb the two lock
    // states.
    QTest::newRow("xcb both, with shift and control") << "xcb" << quint32(0x17) << 1 << 1;
    QTest::newRow("wayland caps") << "wayland" << quint32(0x02) << 1 << 0;
    QTest::newRow("offscreen tells nothing") << "offscreen" << quint32(0x12) << -1 << -1;
}

void TestBodyText::lockStatesFromNativeModifiers()
{
    QFETCH(QString, platform);
    QFETCH(quint32, modifiers);
    QFETCH(int, caps);
    QFETCH(int, num);
    const auto states = KeyIndicators::fromNativeModifiers(platform, modifiers);
    // An empty optional is mapped to -1, so that "not known" stays distinct from a known off
    // state, 0.
    QCOMPARE(states.capsLock.has_value() ? int(*states.capsLock) : -1, caps);
    QCOMPARE(states.numLock.has_value() ? int(*states.numLock) : -1, num);
}

// The moc output is included below because the Q_OBJECT class is declared in a .cpp file, and its
// meta-object code needs to see the class definition.
PP_TEST_MAIN(TestBodyText)
#include "tst_bodytext.moc"
