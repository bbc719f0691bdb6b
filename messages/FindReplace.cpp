/*
 * Searches the raw text of a plain-text box and drives the dialogs that select or replace what is
 * found. The functions in the FindReplace namespace know only strings and positions; the dialog's
 * slots give them the document's raw text, whose indexes are also cursor positions. Each slot
 * starts with prepare, which checks that the box can still be used and takes one snapshot of the
 * controls, and then searches from the box's selection or, for ReplaceAll, over the whole text.
 * ShowFindReplace keeps one dialog at a time.
 */
#include "messages/FindReplace.h"

#include "common/DbUtil.h"
#include "common/Ui.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
// Heads the message boxes of both dialogs, the Replace dialog's too.
const QString kTitle = QStringLiteral("Find");

// The whole-word rule counts blanks only.
QString padded(const QString& text, bool whole)
{
    // "cat" becomes " cat ", so a word at the very start of the text, at a line end or before a
    // comma does not match. An empty text becomes two blanks, never an empty pattern.
    return whole ? QLatin1Char(' ') + Trim(text) + QLatin1Char(' ') : text;
}
}

namespace FindReplace {
QString pattern(const QString& find, bool whole)
{
    return padded(find, whole);
}

QString replacement(const QString& replace, bool whole)
{
    return padded(replace, whole);
}

qsizetype forward(const QString& text, const QString& pattern, qsizetype from, Qt::CaseSensitivity cs)
{
    // An empty pattern would match at every position without selecting anything.
    if (pattern.isEmpty() || from > text.size())
        return -1;
    return text.indexOf(pattern, from, cs);
}

qsizetype backward(const QString& text, const QString& pattern, qsizetype selectionStart, Qt::CaseSensitivity cs)
{
    if (pattern.isEmpty())
        return -1;
    // Cutting the text at the selection keeps the whole match before it: in "cat cat" with the
    // second word selected, the start is 4, the view is "cat " and the match is at 0. With a start
    // of 0 the view is one character long, so only a one-character pattern can match.
    const QStringView before = QStringView(text).left(selectionStart == 0 ? 1 : selectionStart);
    return before.lastIndexOf(pattern, cs);
}

QList<qsizetype> all(const QString& text, const QString& pattern, Qt::CaseSensitivity cs)
{
    QList<qsizetype> at;
    if (pattern.isEmpty())
        return at;
    // The search goes on behind the match, not one character further: "aa" in "aaaa" is found at 0
    // and 2, not at 1. ReplaceAll needs matches that do not overlap.
    for (qsizetype p = text.indexOf(pattern, 0, cs); p >= 0; p = text.indexOf(pattern, p + pattern.size(), cs))
        at.append(p);
    return at;
}
}

// Builds the controls of one dialog kind and leaves the other kind's pointers null, which
// enableButtons and prepare test for. The box's window is remembered here, so prepare can tell
// later whether the box still sits in it.
frmFindReplace::frmFindReplace(bool bReplace, QWidget* ownerForm, QPlainTextEdit* textBox, const QString& findWhat,
                               const QString& replaceWith)
    : QDialog(ownerForm)
    , m_replace(bReplace)
    , m_box(textBox)
    , m_boxWindow(textBox ? textBox->window() : nullptr)
{
    setWindowTitle(bReplace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    setModal(false);

    txtFind = new QLineEdit(findWhat, this);
    lbFind = new QLabel(QStringLiteral("Fi&nd what:"), this);
    lbFind->setBuddy(txtFind);
    chkWholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    chkMatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    cmdFindNext = new QPushButton(QStringLiteral("&Find Next"), this);
    cmdFindNext->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // An auto-default button takes over the Enter key while it has the focus; with this off, Enter
    // stays with Find Next.
    cmdCancel->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->addWidget(lbFind, 0, 0);
    grid->addWidget(txtFind, 0, 1, 1, 2);
    grid->addWidget(cmdFindNext, 0, 3);
    if (bReplace) {
        txtReplace = new QLineEdit(replaceWith, this);
        lbReplace = new QLabel(QStringLiteral("Re&place with:"), this);
        lbReplace->setBuddy(txtReplace);
        cmdReplace = new QPushButton(QStringLiteral("&Replace"), this);
        cmdReplaceAll = new QPushButton(QStringLiteral("Replace &All"), this);
        for (QPushButton* b : {cmdReplace, cmdReplaceAll})
            b->setAutoDefault(false);
        grid->addWidget(lbReplace, 1, 0);
        grid->addWidget(txtReplace, 1, 1, 1, 2);
        grid->addWidget(cmdReplace, 1, 3);
        grid->addWidget(cmdReplaceAll, 2, 3);
        grid->addWidget(chkWholeWord, 3, 0, 1, 3);
        grid->addWidget(cmdCancel, 3, 3);
        grid->addWidget(chkMatchCase, 4, 0, 1, 3);
        connect(cmdReplace, &QPushButton::clicked, this, &frmFindReplace::ReplaceOne);
        connect(cmdReplaceAll, &QPushButton::clicked, this, &frmFindReplace::ReplaceAll);
    } else {
        auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
        optUp = new QRadioButton(QStringLiteral("&Up"), direction);
        optDown = new QRadioButton(QStringLiteral("&Down"), direction);
        optDown->setChecked(true);
        auto* buttons = new QHBoxLayout(direction);
        buttons->addWidget(optUp);
        buttons->addWidget(optDown);
        auto* checks = new QVBoxLayout;
        checks->addStretch(1);
        checks->addWidget(chkWholeWord);
        checks->addWidget(chkMatchCase);
        grid->addLayout(checks, 1, 0, 2, 2);
        grid->addWidget(direction, 1, 2, 2, 1);
        grid->addWidget(cmdCancel, 1, 3);
    }
    grid->setColumnStretch(1, 1);
    // rowCount() is the index just behind the last row in use, so an empty row takes the spare
    // height and the controls stay together at the top.
    grid->setRowStretch(grid->rowCount(), 1);
    txtFind->setMinimumWidth(200);

    connect(cmdFindNext, &QPushButton::clicked, this, &frmFindReplace::FindNext);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFindReplace::reject);
    connect(txtFind, &QLineEdit::textChanged, this, &frmFindReplace::enableButtons);
    // The first find text was set before the signal was connected, so the buttons are brought in
    // line with it by hand.
    enableButtons();
    if (m_boxWindow)
        m_boxWindow->installEventFilter(this);
    // Comes last because the size hint has to count every control added above.
    setFixedSize(sizeHint());
}

// A minimised window also gets a hide event from the window system but still counts as visible, so
// the isVisible test keeps the dialog open then.
bool frmFindReplace::eventFilter(QObject* watched, QEvent* event)
{
    // The box's window hidden (its Save or Cancel): the dialog has nothing left to act on.
    if (watched == m_boxWindow && event->type() == QEvent::Hide && !m_boxWindow->isVisible())
        reject();
    // The event is only watched; the window still receives it.
    return QDialog::eventFilter(watched, event);
}

void frmFindReplace::enableButtons()
{
    const bool any = !txtFind->text().isEmpty();
    // The two replace buttons are null in the Find dialog.
    for (QPushButton* b : {cmdFindNext, cmdReplace, cmdReplaceAll})
        if (b)
            b->setEnabled(any);
}

// What the controls say as an action starts, with the focus given to the box; nothing when
// there is no box to act on or nothing to find.
std::optional<frmFindReplace::Options> frmFindReplace::prepare()
{
    // The order matters: m_box is null once the box is destroyed, and a window equal to the box's
    // own cannot be null when isVisible is called on it.
    if (!m_box || m_box->window() != m_boxWindow || !m_boxWindow->isVisible())
        return std::nullopt;
    Options o;
    o.find = txtFind->text();
    o.replace = txtReplace ? txtReplace->text() : QString();
    o.whole = chkWholeWord->isChecked();
    // The Replace dialog has no direction buttons and so always searches down.
    o.up = optUp && optUp->isChecked();
    o.pattern = FindReplace::pattern(o.find, o.whole);
    o.cs = chkMatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (o.pattern.isEmpty())
        return std::nullopt;
    // Focus moves only when the action will go ahead; a refused one leaves it where it was.
    m_box->setFocus();
    return o;
}

void frmFindReplace::selectMatch(qsizetype at, const Options& o)
{
    QTextCursor cursor = m_box->textCursor();
    cursor.setPosition(int(at));
    // The selection marks where the next search begins. A match at 10 with a pattern of 3
    // characters selects 10 to 13; the next search down starts at 13, and one up must end by 10.
    cursor.setPosition(int(at + o.pattern.size()), QTextCursor::KeepAnchor);
    m_box->setTextCursor(cursor);
    m_box->ensureCursorVisible();
}

void frmFindReplace::FindNext()
{
    const std::optional<Options> o = prepare();
    if (!o)
        return;
    // Raw text has one character for each break between blocks, so an index in it is a cursor
    // position. It also keeps no-break spaces, which toPlainText would turn into blanks that the
    // whole-word rule counts.
    const QString text = m_box->document()->toRawText();
    const QTextCursor cursor = m_box->textCursor();
    // Starting at the selection's edge steps past the match found last. The search does not wrap
    // round at either end.
    const qsizetype at = o->up && !m_replace ? FindReplace::backward(text, o->pattern, cursor.selectionStart(), o->cs)
                                             : FindReplace::forward(text, o->pattern, cursor.selectionEnd(), o->cs);
    if (at < 0) {
        // Quotes the text as typed, without the blanks of the whole-word pattern.
        ui().msgBox(QStringLiteral("Cannot find \"%1\".").arg(o->find), Ui::Ok, kTitle, Ui::Exclamation);
        return;
    }
    selectMatch(at, *o);
}

// With nothing selected this only finds the next match; the following call replaces it and selects
// the one after.
void frmFindReplace::ReplaceOne()
{
    const std::optional<Options> o = prepare();
    if (!o)
        return;
    QTextCursor cursor = m_box->textCursor();
    // The selection goes, whatever it holds.
    if (cursor.hasSelection()) {
        cursor.insertText(FindReplace::replacement(o->replace, o->whole));
        m_box->setTextCursor(cursor);
    }
    // The text is read again after the insert, and the search starts behind what was put in, so
    // replacing "a" with "aa" does not find its own result.
    const qsizetype at = FindReplace::forward(m_box->document()->toRawText(), o->pattern, cursor.position(), o->cs);
    if (at < 0)
        ui().msgBox(QStringLiteral("At end of text."), Ui::Ok, kTitle, Ui::Information);
    else
        selectMatch(at, *o);
    m_box->setFocus();
}

// Replaces every match in the document, wherever the caret is. Without a match the text stays as
// it is and no message appears.
void frmFindReplace::ReplaceAll()
{
    const std::optional<Options> o = prepare();
    if (!o)
        return;
    const QString& pattern = o->pattern;
    const QList<qsizetype> matches = FindReplace::all(m_box->document()->toRawText(), pattern, o->cs);
    if (!matches.isEmpty()) {
        const QString with = FindReplace::replacement(o->replace, o->whole);
        // One edit block is one change of the text; from the end, so the earlier positions hold.
        QTextCursor cursor(m_box->document());
        cursor.beginEditBlock();
        // Replacing "a" with "xx" in "aba" has matches at 0 and 2: doing 2 first gives "abxx",
        // then "xxbxx". From the front, position 2 would by then hold the "b".
        for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
            cursor.setPosition(int(*it));
            cursor.setPosition(int(*it + pattern.size()), QTextCursor::KeepAnchor);
            cursor.insertText(with);
        }
        cursor.endEditBlock();
    }
    m_box->setFocus();
}

frmFindReplace* ShowFindReplace(bool bReplace, QWidget* ownerForm, QPlainTextEdit* textBox, const QString& findWhat,
                                const QString& replaceWith)
{
    // Goes null by itself when the owner form destroys the dialog, so the delete below is then
    // harmless. A dialog merely closed is hidden and lives until the next call, which also ends
    // the pointer returned earlier.
    static QPointer<frmFindReplace> open;
    delete open.data();
    open = new frmFindReplace(bReplace, ownerForm, textBox, findWhat, replaceWith);
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}
