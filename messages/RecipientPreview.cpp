/*
 * Shows one recipient's version of a message and walks through the records of a maillist. Load()
 * selects the records and connects their moveComplete signal, so a move of the record set refills
 * the boxes through showCurrentRecord(). RefreshPreview() then builds the body from the box texts,
 * not from the records, so typed text shows before it is stored. The moves share move(), which
 * writes edits back, steps and refreshes, in that order. m_shown remembers what each box was
 * given, and writeBackEdits() compares against it to find what was typed.
 */
#include "messages/RecipientPreview.h"

#include "common/AppError.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/Personalize.h"
#include "common/ProgramFolder.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "widgets/RecordKeys.h"

#include <QDate>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUrl>

namespace {
// The index keys txtFields, lblLabels and m_shown. The column must be one that kSelect names,
// since showCurrentRecord() reads it and writeBackEdits() sets it by that name.
struct BoxDesign {
    int index;
    const char* column;
    const char* label;
    int tabRow, tabColumn;  // four columns of two rows, the memo box two rows tall
    int windowRow, windowColumn;  // two columns
};

// The boxes are created in this order, which by default is also the order the Tab key visits them;
// the index plays no part in that.
constexpr BoxDesign kBoxes[] = {
    {RecipientPreview::BoxFirstname, "fname", "Firstname :", 0, 0, 0, 0},
    {RecipientPreview::BoxLastname, "lname", "Lastname :", 1, 0, 1, 0},
    {RecipientPreview::BoxTitle, "title", "Title :", 0, 1, 0, 1},
    {RecipientPreview::BoxContact, "contact", "Contact :", 1, 1, 1, 1},
    {RecipientPreview::BoxEmail, "email", "Email :", 0, 2, 2, 0},
    {RecipientPreview::BoxCompany, "company", "Company :", 1, 2, 3, 0},
    {RecipientPreview::BoxMemo, "memo", "Memo :", 0, 3, 2, 1},
};

const QString kSelect = QStringLiteral(
    "select company,contact,email,fname,lname,memo,mid,remark,status,title from email");

// Every preview overwrites the same file. The flush is part of the check because writes are
// buffered: a full disk may show only there. The file is closed on return, before the browser is
// given its address.
QString writePreviewFile(const QString& page)
{
    const QString path = ProgramFolder::file(QStringLiteral("psource.htm"));
    QFile file(path);
    if (!ProgramFolder::openPrivate(file, QIODevice::WriteOnly | QIODevice::Truncate) || file.write(page.toUtf8()) < 0
        || !file.flush())
        throw AppError(ErrorNumber::FileAccess, QStringLiteral("RefreshPreview"),
                       QStringLiteral("Path/File access error: ") + path);
    return path;
}
}

RecipientPreview::RecipientPreview(Arrangement arrangement, bool editable, QWidget* parent)
    : QObject(parent)
    , m_editable(editable)
{
    // The frame and both body views are children of `parent`, which owns and deletes them; this
    // object only keeps pointers.
    Frame1 = new QGroupBox(QStringLiteral(" Email Information "), parent);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    frameLayout = new QGridLayout(Frame1);
    const bool tab = arrangement == Arrangement::Tab;
    for (const BoxDesign& field : kBoxes) {
        auto* label = new QLabel(QString::fromLatin1(field.label), Frame1);
        label->setObjectName(QStringLiteral("lblLabels_%1").arg(field.index));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QWidget* box = nullptr;
        if (field.index == BoxMemo) {
            auto* memo = new QPlainTextEdit(Frame1);
            memo->setReadOnly(!editable);
            memo->setTabChangesFocus(true);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // A throwaway line box gives the height of one row under the current style, and the
            // memo takes two of them.
            memo->setFixedHeight(QLineEdit().sizeHint().height() * 2);
            box = memo;
        } else {
            auto* line = new QLineEdit(Frame1);
            line->setReadOnly(!editable);
            box = line;
        }
        box->setObjectName(QStringLiteral("txtFields_%1").arg(field.index));
        label->setBuddy(box);
        lblLabels[field.index] = label;
        txtFields[field.index] = box;
        const int row = tab ? field.tabRow : field.windowRow;
        // Each design column takes two grid columns, the label in the even one and the box in the
        // odd one. Title in the tab has tabColumn 1, so its label goes to grid column 2 and its
        // box to 3.
        const int column = 2 * (tab ? field.tabColumn : field.windowColumn);
        frameLayout->addWidget(label, row, column);
        frameLayout->addWidget(box, row, column + 1, field.index == BoxMemo ? 2 : 1, 1);
    }

    bodyText = new QPlainTextEdit(parent);
    bodyText->setReadOnly(true);
    bodyText->setLineWrapMode(QPlainTextEdit::NoWrap);
    bodyText->setAccessibleName(QStringLiteral("Personalised message"));
    bodyBrowser = new PageBrowser(parent);
    bodyBrowser->setAccessibleName(QStringLiteral("Personalised message"));
    // Plain text is the view until Load() knows the format and picks one of the two.
    bodyBrowser->hide();
}

RecipientPreview::~RecipientPreview() = default;

void RecipientPreview::setEditable(bool editable)
{
    m_editable = editable;
    for (const auto& [index, box] : txtFields) {
        // The memo is the one box that is not a QLineEdit, so the unchecked cast below holds only
        // while the constructor makes no third kind.
        if (auto* line = qobject_cast<QLineEdit*>(box))
            line->setReadOnly(!editable);
        else
            static_cast<QPlainTextEdit*>(box)->setReadOnly(!editable);
    }
}

void RecipientPreview::Load(const QString& pdbfile, const QString& source, const QString& format)
{
    m_source = source;
    // The new records are held apart until the select has succeeded, so a failure leaves m_records
    // and its connection untouched unless clear() is called.
    std::shared_ptr<Recordset> records;
    try {
        Connection connection(pdbfile);
        records = m_editable ? connection.selectEditable(QStringLiteral("email"), kSelect)
                             : connection.selectKeyset(QStringLiteral("email"), kSelect);
    } catch (const AppError&) {
        // Another list's recipients would pass for this one's.
        if (pdbfile != m_file)
            clear();
        throw;
    }
    m_file = pdbfile;
    // The record set is shared and might outlive this pointer; once disconnected, it can no longer
    // refill the boxes.
    if (m_records)
        disconnect(m_records.get(), nullptr, this, nullptr);
    m_records = std::move(records);
    // Connected before MoveFirst(), so the load's first move fills the boxes by the same path as
    // later ones.
    connect(m_records.get(), &Recordset::moveComplete, this, [this] {
        showCurrentRecord();
        emit recordMoved();
    });
    m_records->MoveFirst();

    // Set before the lines below, since isHtml() reads it to choose the view and the way
    // RefreshPreview() shows the body.
    m_format = format;
    bodyText->setVisible(!isHtml());
    bodyBrowser->setVisible(isHtml());
    RefreshPreview();
}

void RecipientPreview::clear()
{
    if (m_records)
        disconnect(m_records.get(), nullptr, this, nullptr);
    m_records.reset();
    m_file.clear();
    // With no record set this empties the boxes and m_shown alike. No move takes place, so
    // recordMoved is emitted by hand below for listeners to update their position and count.
    showCurrentRecord();
    bodyText->clear();
    bodyBrowser->clearPage();
    emit recordMoved();
}

void RecipientPreview::showCurrentRecord()
{
    const bool onRow = m_records && !m_records->bof() && !m_records->eof();
    for (const BoxDesign& field : kBoxes) {
        setFieldText(field.index, onRow ? NullToStr(m_records->value(QLatin1String(field.column))) : QString());
        // Read back from the box rather than taken from the record, so both sides of the later
        // comparison have been through the same box.
        m_shown[field.index] = fieldText(field.index);
    }
}

QString RecipientPreview::fieldText(int index) const
{
    // at() throws std::out_of_range for a number without a box, such as 6, 7 or 8, instead of
    // adding an empty entry as operator[] would.
    QWidget* box = txtFields.at(index);
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->text();
    return static_cast<QPlainTextEdit*>(box)->toPlainText();
}

void RecipientPreview::setFieldText(int index, const QString& text)
{
    QWidget* box = txtFields.at(index);
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->setText(text);
    else
        static_cast<QPlainTextEdit*>(box)->setPlainText(text);
}

void RecipientPreview::RefreshPreview()
{
    Personalize::Recipient recipient;
    recipient.email = fieldText(BoxEmail);
    recipient.fname = fieldText(BoxFirstname);
    recipient.lname = fieldText(BoxLastname);
    recipient.title = fieldText(BoxTitle);
    recipient.contact = fieldText(BoxContact);
    recipient.company = fieldText(BoxCompany);
    recipient.memo = fieldText(BoxMemo);
    const QString body = Personalize::apply(m_source, Personalize::allTokens(), recipient,
                                            Personalize::sendDateText(QDate::currentDate()));
    if (!isHtml()) {
        bodyText->setPlainText(body);
        return;
    }
    // One string goes both to the file and to the browser, so the two cannot differ.
    const QString page = body + QStringLiteral("\r\n");
    // A long page takes the text engine a while: the browser shows the file's page once
    // it is built off the window's thread.
    bodyBrowser->showPage(page, QUrl::fromLocalFile(writePreviewFile(page)));
}

// Sends only the changed columns of the current record, and does nothing off the rows, where there
// is no record to set.
void RecipientPreview::writeBackEdits()
{
    if (!m_editable || !m_records || m_records->bof() || m_records->eof())
        return;
    bool changed = false;
    for (const BoxDesign& field : kBoxes) {
        const QString typed = fieldText(field.index);
        const QString column = QString::fromLatin1(field.column);
        // Against what the box was given, not the stored value: a box gives back its
        // lines ending in LF and no-break spaces as blanks, and an untyped value stays as stored.
        if (typed != m_shown[field.index]) {
            m_records->setValue(column, typed);
            changed = true;
        }
    }
    if (!changed)
        return;
    try {
        m_records->UpdateBatch();
    } catch (...) {
        // The pending values are dropped so that a later batch does not carry them. Rethrowing
        // keeps move() from stepping on.
        m_records->CancelBatch();
        throw;
    }
}

template <typename Move>
void RecipientPreview::move(Move&& step)
{
    if (!m_records)
        return;
    // Must come before the step: afterwards the current record is another one, and this
    // recipient's typed text would be compared and stored against it.
    writeBackEdits();
    step(*m_records);
    RefreshPreview();
}

void RecipientPreview::First()
{
    move([](Recordset& rs) { rs.MoveFirst(); });
}

void RecipientPreview::Last()
{
    move([](Recordset& rs) { rs.MoveLast(); });
}

void RecipientPreview::Next()
{
    move(stepNextClamped);
}

void RecipientPreview::Previous()
{
    move(stepPreviousClamped);
}

// Takes a member pointer so that one handler serves all the moves. Only AppError becomes a
// message; other exceptions pass through to the caller.
void RecipientPreview::step(void (RecipientPreview::*action)())
{
    try {
        (this->*action)();
    } catch (const AppError& e) {
        ui().msgBox(e.description());
    }
}

int RecipientPreview::position() const
{
    return m_records ? m_records->AbsolutePosition() : 0;
}

int RecipientPreview::count() const
{
    return m_records ? m_records->RecordCount() : 0;
}
