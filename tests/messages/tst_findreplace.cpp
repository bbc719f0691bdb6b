/*
 * Drives the find and replace dialog over a plain text edit, and checks the FindReplace string
 * functions with tables of positions. The dialog tests mostly go through open(), which fills the
 * edit, puts its cursor at the start and shows the dialog; they then press its buttons and read
 * the outcome from the edit's text and selection. Message boxes are read back from ScriptedUi, so
 * a test can compare their text and count them. init() and cleanup() run around every test and
 * every data row, so no text, selection or recorded box carries over.
 */
#include "messages/FindReplace.h"
#include "ScriptedUi.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QtTest>

class TestFindReplace : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void patterns_data();
    void patterns();
    void forwardAndBackward_data();
    void forwardAndBackward();
    void allWithoutOverlaps();

    void dialogsLookLikeTheSystemOnes();
    void findNextThroughEveryOccurrence();
    void wholeWordTakesItsBlanks();
    void caseIsMatchedOnlyWhenAsked();
    void upSearchesBackOnlyInFind();
    void replaceTakesAnySelectionThenSearchesOn();
    void replaceWithWholeWordKeepsTheBlanks();
    void replaceAllReplacesEveryOccurrenceAtOnce();
    void longFindTextIsUsedWhole();
    void buttonsWorkFromTheKeyboard();
    void secondDialogReplacesTheFirst();
    void hiddenOrDestroyedBoxIsLeftAlone();

private:
    std::unique_ptr<ScriptedUi> scripted;
    std::unique_ptr<QWidget> owner;
    // Owned by owner through the Qt parent link, so it is not deleted here. After cleanup() the
    // pointer is stale until the next init() sets it again.
    QPlainTextEdit* box = nullptr;

    frmFindReplace* open(bool replace, const QString& body, const QString& find, const QString& with = QString());
    QString selected() const { return box->textCursor().selectedText(); }
    int selectionStart() const { return box->textCursor().selectionStart(); }
};

void TestFindReplace::init()
{
    scripted = std::make_unique<ScriptedUi>();
    owner = std::make_unique<QWidget>();
    box = new QPlainTextEdit(owner.get());
    owner->resize(400, 300);
    owner->show();
}

// Deleting the window also deletes the edit and a dialog parented to it. ScriptedUi goes last, so
// it is still in place while those windows are torn down.
void TestFindReplace::cleanup()
{
    owner.reset();
    scripted.reset();
}

// Opening a dialog deletes the one opened before, so a pointer from an earlier call must not be
// used after this. The cursor is put at the start because searches run from it: the first Find
// Next can then match at position 0.
frmFindReplace* TestFindReplace::open(bool replace, const QString& body, const QString& find, const QString& with)
{
    box->setPlainText(body);
    box->moveCursor(QTextCursor::Start);
    frmFindReplace* d = ShowFindReplace(replace, owner.get(), box);
    d->txtFind->setText(find);
    // The Find form has no replacement box and leaves this pointer null; the text in `with` is
    // then dropped.
    if (d->txtReplace)
        d->txtReplace->setText(with);
    return d;
}

void TestFindReplace::patterns_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("as typed") << " two " << false << " two ";
    // Whole word is done by searching for the word with one blank on each side, so "two" becomes a
    // pattern of five characters.
    QTest::newRow("whole word") << "two" << true << " two ";
    QTest::newRow("whole word trims blanks") << "  two  " << true << " two ";
    // Blanks are trimmed but a tab is not: it stays part of the word, inside the added blanks.
    QTest::newRow("whole word keeps a tab") << "\ttwo" << true << " \ttwo ";
    // Trimming leaves an empty word, and the two added blanks remain as the pattern.
    QTest::newRow("blanks only") << "   " << true << "  ";
}

void TestFindReplace::patterns()
{
    QFETCH(QString, find);
    QFETCH(bool, whole);
    QFETCH(QString, pattern);
    QCOMPARE(FindReplace::pattern(find, whole), pattern);
    // The replacement text goes through the same rule as the pattern. With whole word the match
    // includes its two blanks, so the new text has to bring them back.
    QCOMPARE(FindReplace::replacement(find, whole), pattern);
}

// The last two columns hold the position expected from each direction, with -1 for no match.
void TestFindReplace::forwardAndBackward_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("forward");
    QTest::addColumn<int>("backward");
    QTest::newRow("at the start") << "abcabc"
                                  << "abc" << 0 << 0 << -1;
    // From 1 the next "abc" starts at 3. Backward, the match at 0 would end at 3, beyond the
    // starting point, so it does not count.
    QTest::newRow("from the middle") << "abcabc"
                                     << "abc" << 1 << 3 << -1;
    // The match at 3 ends at 6 and does not fit before 5, so the one at 0 is taken. In the next
    // row the start is 6, and the same match fits.
    QTest::newRow("backward needs the whole match before") << "abcabc"
                                                           << "abc" << 5 << -1 << 0;
    QTest::newRow("backward from the end") << "abcabc"
                                           << "abc" << 6 << -1 << 3;
    // Position 0 still allows a match of one character there. The first row shows the limit: "abc"
    // from 0 is too long and gives -1.
    QTest::newRow("backward from 0 looks at the first character") << "abc"
                                                                  << "a" << 0 << 0 << 0;
    QTest::newRow("past the end") << "abc"
                                  << "c" << 3 << -1 << 2;
    // An empty pattern matches nowhere, in either direction.
    QTest::newRow("empty pattern") << "abc"
                                   << "" << 0 << -1 << -1;
}

void TestFindReplace::forwardAndBackward()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, from);
    QFETCH(int, forward);
    QFETCH(int, backward);
    // The columns are int while the functions return qsizetype; QCOMPARE needs the same type on
    // both sides.
    QCOMPARE(FindReplace::forward(text, pattern, from, Qt::CaseSensitive), qsizetype(forward));
    QCOMPARE(FindReplace::backward(text, pattern, from, Qt::CaseSensitive), qsizetype(backward));
}

void TestFindReplace::allWithoutOverlaps()
{
    // The search goes on after the end of each match: 0 and 2 are found, while 1 would overlap the
    // first.
    QCOMPARE(FindReplace::all(QStringLiteral("aaaa"), QStringLiteral("aa"), Qt::CaseSensitive),
             QList<qsizetype>({0, 2}));
    // The two words share the blank at 5. The match at 1 uses it up, so the second word has no
    // blank left in front of it.
    QCOMPARE(FindReplace::all(QStringLiteral("a foo foo b"), QStringLiteral(" foo "), Qt::CaseSensitive),
             QList<qsizetype>({1}));
    QCOMPARE(FindReplace::all(QStringLiteral("Ab aB ab"), QStringLiteral("ab"), Qt::CaseInsensitive),
             QList<qsizetype>({0, 3, 6}));
    QCOMPARE(FindReplace::all(QStringLiteral("x"), QString(), Qt::CaseSensitive), QList<qsizetype>());
}

void TestFindReplace::dialogsLookLikeTheSystemOnes()
{
    frmFindReplace* find = open(false, QStringLiteral("x"), QString());
    QCOMPARE(find->windowTitle(), QStringLiteral("Find"));
    QVERIFY(!find->isModal());
    QVERIFY(find->isVisible());
    QCOMPARE(find->parentWidget(), owner.get());
    QVERIFY(!find->IsReplaceDlg());
    QCOMPARE(find->FindTextBox(), box);
    QCOMPARE(find->lbFind->buddy(), find->txtFind);
    QVERIFY(find->optDown->isChecked());
    QVERIFY(!find->optUp->isChecked());
    // The controls of the other form are not hidden but absent, so code shared by both forms has
    // to test these pointers for null.
    QVERIFY(!find->txtReplace && !find->cmdReplace && !find->cmdReplaceAll);
    QVERIFY(find->cmdFindNext->isDefault());
    // Nothing to find yet: nothing to press.
    QVERIFY(!find->cmdFindNext->isEnabled());
    find->txtFind->setText(QStringLiteral("x"));
    QVERIFY(find->cmdFindNext->isEnabled());

    // This call deletes the Find dialog, so `find` dangles from here on.
    frmFindReplace* replace = open(true, QStringLiteral("x"), QString());
    QCOMPARE(replace->windowTitle(), QStringLiteral("Replace"));
    QVERIFY(replace->IsReplaceDlg());
    QVERIFY(!replace->optUp && !replace->optDown);
    QCOMPARE(replace->lbReplace->buddy(), replace->txtReplace);
    QCOMPARE(replace->cmdReplace->text(), QStringLiteral("&Replace"));
    QCOMPARE(replace->cmdReplaceAll->text(), QStringLiteral("Replace &All"));
    QVERIFY(!replace->cmdReplaceAll->isEnabled());
}

void TestFindReplace::findNextThroughEveryOccurrence()
{
    frmFindReplace* d = open(false, QStringLiteral("a b a\nba"), QStringLiteral("a"));
    QList<int> found;
    // The line break counts as one position, which puts the last "a" at 7. The search does not
    // wrap round to 0 on the fourth press.
    for (int i = 0; i < 4; ++i) {
        d->cmdFindNext->click();
        QCOMPARE(selected(), QStringLiteral("a"));
        found << selectionStart();
    }
    // The fourth press finds nothing and leaves the last one selected.
    QCOMPARE(found, QList<int>({0, 4, 7, 7}));
    // One box after four presses: the three that found something were silent.
    QCOMPARE(scripted->boxes.size(), 1);
    const Ui::MessageBox message = scripted->lastBox();
    QCOMPARE(message.text, QStringLiteral("Cannot find \"a\"."));
    QCOMPARE(message.title, QStringLiteral("Find"));
    QCOMPARE(message.icon, Ui::Exclamation);
    QCOMPARE(message.buttons, Ui::Ok);
    // The selection stays on the last one found.
    QCOMPARE(selectionStart(), 7);
    QCOMPARE(box->toPlainText(), QStringLiteral("a b a\nba"));
}

void TestFindReplace::wholeWordTakesItsBlanks()
{
    frmFindReplace* d = open(false, QStringLiteral("word x word\nword y word word"), QStringLiteral("word"));
    d->chkWholeWord->setChecked(true);
    d->cmdFindNext->click();
    // Only between two blanks: not at the start, the end, or beside a line break.
    QCOMPARE(selected(), QStringLiteral(" word "));
    // The blank before the word is at 18 and belongs to the selection; the word itself starts at
    // 19.
    QCOMPARE(selectionStart(), 18);
    d->cmdFindNext->click();
    // The message quotes the text as typed, without the blanks added for the search.
    QCOMPARE(scripted->boxTexts(), QStringList({"Cannot find \"word\"."}));
    QCOMPARE(selectionStart(), 18);
}

void TestFindReplace::caseIsMatchedOnlyWhenAsked()
{
    frmFindReplace* d = open(false, QStringLiteral("One ONE one"), QStringLiteral("one"));
    d->cmdFindNext->click();
    QCOMPARE(selectionStart(), 0);
    QCOMPARE(selected(), QStringLiteral("One"));
    d->chkMatchCase->setChecked(true);
    // The search goes on from the selected "One", passes over "ONE" at 4 and stops at the exact
    // "one" at 8.
    d->cmdFindNext->click();
    QCOMPARE(selectionStart(), 8);
    d->cmdFindNext->click();
    QCOMPARE(scripted->boxes.size(), 1);
}

void TestFindReplace::upSearchesBackOnlyInFind()
{
    frmFindReplace* d = open(false, QStringLiteral("ab ab ab"), QStringLiteral("ab"));
    // Going up from the end at 8, the matches come in the order 6, 3, 0.
    box->moveCursor(QTextCursor::End);
    d->optUp->setChecked(true);
    d->cmdFindNext->click();
    QCOMPARE(selectionStart(), 6);
    d->cmdFindNext->click();
    QCOMPARE(selectionStart(), 3);
    d->cmdFindNext->click();
    QCOMPARE(selectionStart(), 0);
    d->cmdFindNext->click();
    QCOMPARE(scripted->boxTexts(), QStringList({"Cannot find \"ab\"."}));

    // The Replace dialog has no Up: its searches always run forward.
    frmFindReplace* r = open(true, QStringLiteral("ab ab ab"), QStringLiteral("ab"));
    box->moveCursor(QTextCursor::End);
    // The cursor is now at 7, inside the last "ab". Nothing follows, but a search going up would
    // find the one at 3, so the message proves the direction.
    box->moveCursor(QTextCursor::Left);
    r->cmdFindNext->click();
    // The box from the Find dialog is still in the list, so the newest one is read.
    QCOMPARE(scripted->boxTexts().constLast(), QStringLiteral("Cannot find \"ab\"."));
    box->moveCursor(QTextCursor::Start);
    r->cmdFindNext->click();
    r->cmdFindNext->click();
    QCOMPARE(selectionStart(), 3);
}

void TestFindReplace::replaceTakesAnySelectionThenSearchesOn()
{
    frmFindReplace* d = open(true, QStringLiteral("cat dog cat"), QStringLiteral("cat"), QStringLiteral("cow"));
    // A selection that does not match is replaced all the same.
    QTextCursor c = box->textCursor();
    // Anchor at 4 and position at 7 select "dog", which the find text does not match.
    c.setPosition(4);
    c.setPosition(7, QTextCursor::KeepAnchor);
    box->setTextCursor(c);
    d->cmdReplace->click();
    QCOMPARE(box->toPlainText(), QStringLiteral("cat cow cat"));
    QCOMPARE(selected(), QStringLiteral("cat"));
    // The search continues behind the replaced text, so the "cat" at 0 is passed over and the one
    // at 8 is selected for the next press.
    QCOMPARE(selectionStart(), 8);
    d->cmdReplace->click();
    QCOMPARE(box->toPlainText(), QStringLiteral("cat cow cow"));
    QVERIFY(!box->textCursor().hasSelection());
    // With no further match the cursor stays behind the inserted text, at 8 + 3 = 11.
    QCOMPARE(box->textCursor().position(), 11);
    QCOMPARE(scripted->boxes.size(), 1);
    QCOMPARE(scripted->lastBox().text, QStringLiteral("At end of text."));
    QCOMPARE(scripted->lastBox().title, QStringLiteral("Find"));
    QCOMPARE(scripted->lastBox().icon, Ui::Information);
    // Nothing selected: it only searches.
    box->moveCursor(QTextCursor::Start);
    d->cmdReplace->click();
    QCOMPARE(box->toPlainText(), QStringLiteral("cat cow cow"));
    QCOMPARE(selectionStart(), 0);
    QCOMPARE(selected(), QStringLiteral("cat"));
}

void TestFindReplace::replaceWithWholeWordKeepsTheBlanks()
{
    frmFindReplace* d = open(true, QStringLiteral("a cat, a cat here"), QStringLiteral("cat"), QStringLiteral(" Cow "));
    d->chkWholeWord->setChecked(true);
    d->cmdFindNext->click();
    QCOMPARE(selected(), QStringLiteral(" cat "));
    d->cmdReplace->click();
    // The first "cat" is followed by a comma and is no whole word. " Cow " is trimmed and gets one
    // blank on each side, so the blanks around it are not doubled.
    QCOMPARE(box->toPlainText(), QStringLiteral("a cat, a Cow here"));
    QCOMPARE(scripted->boxTexts(), QStringList({"At end of text."}));
}

void TestFindReplace::replaceAllReplacesEveryOccurrenceAtOnce()
{
    frmFindReplace* d = open(true, QStringLiteral("Ab ab\nAB aB x"), QStringLiteral("ab"), QStringLiteral("Xy"));
    int changes = 0;
    // Connected after open(), because filling the edit emits textChanged as well.
    connect(box, &QPlainTextEdit::textChanged, [&] { ++changes; });
    d->cmdReplaceAll->click();
    QCOMPARE(box->toPlainText(), QStringLiteral("Xy Xy\nXy Xy x"));
    // Four replacements arrive as a single change of the text.
    QCOMPARE(changes, 1);
    QVERIFY(scripted->boxes.isEmpty());
    QCOMPARE(box->document()->blockCount(), 2);

    // With whole word and case, only the free-standing exact ones, each with its blanks.
    d = open(true, QStringLiteral("to be or not to be to"), QStringLiteral("to"), QStringLiteral("TWO"));
    // Of the three "to", the first lacks a blank before it and the last a blank after it, so just
    // the one at 13 qualifies.
    d->chkWholeWord->setChecked(true);
    d->chkMatchCase->setChecked(true);
    d->cmdReplaceAll->click();
    QCOMPARE(box->toPlainText(), QStringLiteral("to be or not TWO be to"));
    // No match: nothing changes.
    changes = 0;
    d->txtFind->setText(QStringLiteral("zebra"));
    d->cmdReplaceAll->click();
    QCOMPARE(changes, 0);
    QVERIFY(scripted->boxes.isEmpty());
}

void TestFindReplace::longFindTextIsUsedWhole()
{
    // 52 characters, and the body starts with the same 49 letters. A search cut to those 49 would
    // stop at 0 instead of 53.
    const QString longText = QString(49, QLatin1Char('a')) + QStringLiteral("bcd");
    const QString body = QString(49, QLatin1Char('a')) + QStringLiteral("xyz ") + longText;
    frmFindReplace* d = open(true, body, longText, QStringLiteral("!"));
    d->cmdFindNext->click();
    QCOMPARE(selectionStart(), 53);
    QCOMPARE(selected(), longText);
    d->cmdReplaceAll->click();
    QCOMPARE(box->toPlainText(), QString(49, QLatin1Char('a')) + QStringLiteral("xyz !"));
}

void TestFindReplace::buttonsWorkFromTheKeyboard()
{
    frmFindReplace* d = open(true, QStringLiteral("one two one"), QStringLiteral("one"), QStringLiteral("1"));
    // Enter in the find box is Find Next.
    QTest::keyClick(d->txtFind, Qt::Key_Return);
    QCOMPARE(selectionStart(), 0);
    QCOMPARE(selected(), QStringLiteral("one"));
    // Space on a focused button presses it.
    d->cmdReplace->setFocus();
    QTest::keyClick(d->cmdReplace, Qt::Key_Space);
    QCOMPARE(box->toPlainText(), QStringLiteral("1 two one"));
    // "one" shrank to "1", so the second "one" moved from 8 to 6.
    QCOMPARE(selectionStart(), 6);
    // Tab reaches Replace All.
    QTest::keyClick(d->cmdReplace, Qt::Key_Tab);
    QCOMPARE(d->focusWidget(), d->cmdReplaceAll);
    QTest::keyClick(d->cmdReplaceAll, Qt::Key_Space);
    QCOMPARE(box->toPlainText(), QStringLiteral("1 two 1"));
    // Esc closes the dialog like Cancel.
    QTest::keyClick(d->txtFind, Qt::Key_Escape);
    QVERIFY(d->isHidden());
}

void TestFindReplace::secondDialogReplacesTheFirst()
{
    QPointer<frmFindReplace> first = open(false, QStringLiteral("x"), QStringLiteral("x"));
    QPointer<frmFindReplace> second = ShowFindReplace(true, owner.get(), box);
    // Checked without returning to the event loop: the first dialog is deleted during the call,
    // not later.
    QVERIFY(first.isNull());
    QVERIFY(second->isVisible());
    QPointer<frmFindReplace> third = ShowFindReplace(false, owner.get(), box);
    QVERIFY(second.isNull());
    QVERIFY(third->isVisible());
}

void TestFindReplace::hiddenOrDestroyedBoxIsLeftAlone()
{
    QPointer<frmFindReplace> d = open(true, QStringLiteral("aaa"), QStringLiteral("a"), QStringLiteral("b"));
    // Its window hidden (Save or Cancel of the editor): the dialog goes and acts no more.
    owner->hide();
    QVERIFY(d->isHidden());
    // click() works on a hidden button too, so these presses reach the dialog's handlers, which
    // must leave the text, the selection and the message boxes alone.
    d->cmdFindNext->click();
    d->cmdReplace->click();
    d->cmdReplaceAll->click();
    QCOMPARE(box->toPlainText(), QStringLiteral("aaa"));
    QVERIFY(!box->textCursor().hasSelection());
    QVERIFY(scripted->boxes.isEmpty());

    // A box in another window than its dialog's owner, destroyed while the dialog is open.
    owner->show();
    auto other = std::make_unique<QPlainTextEdit>();
    other->setPlainText(QStringLiteral("aaa"));
    other->show();
    QPointer<frmFindReplace> e = ShowFindReplace(true, owner.get(), other.get());
    e->txtFind->setText(QStringLiteral("a"));
    // The dialog survives its edit because its parent is owner. It must notice the deletion, or
    // the presses below would use a dead pointer.
    other.reset();
    QVERIFY(e->FindTextBox() == nullptr);
    e->cmdFindNext->click();
    e->cmdReplace->click();
    e->cmdReplaceAll->click();
    QVERIFY(scripted->boxes.isEmpty());
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here, after the class.
PP_TEST_MAIN(TestFindReplace)
#include "tst_findreplace.moc"
