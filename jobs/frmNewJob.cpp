/*
 * Lets the user create a job from a name, a maillist and a message, or rename an existing job. The
 * constructor builds the widgets and fills both selectors from the system database; SetAttribute
 * then puts the dialog into create or edit mode and has to run before it is shown for a job. OK
 * checks the input, writes through JobStore and sets rtn to 1, which is how the outcome is told
 * apart from Cancel. The create buttons open further dialogs and reload the matching selector when
 * those report success.
 */
#include "jobs/frmNewJob.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/ErrorText.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "jobs/JobStore.h"
#include "maillists/frmNewList.h"
#include "messages/frmNewMail.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

namespace {
const QString kMaillistPlaceholder = QStringLiteral("--Select Maillist--");
const QString kMessagePlaceholder = QStringLiteral("--Select Email--");

// A long entry shows its start, where its id is, rather than its tail.
void showStart(QComboBox* box)
{
    // lineEdit() is null while a box is not editable, and there is then no cursor to move.
    if (QLineEdit* line = box->lineEdit())
        line->setCursorPosition(0);
}

// Runs a query whose first column is an id and whose second is a text, over a connection of its
// own. Id 12 with the text News becomes the entry "12-News". An AppError is not caught here; the
// Init methods show it.
QList<JobSelectorEntry> readEntries(const QString& connStr, const QString& sql)
{
    Connection c(connStr);
    const std::shared_ptr<Recordset> rs = c.select(sql);
    QList<JobSelectorEntry> entries;
    entries.reserve(rs->RecordCount());
    for (int row = 0; row < rs->RecordCount(); ++row) {
        const qint64 id = rs->valueAt(row, 0).toLongLong();
        entries.append({id, QString::number(id) + QLatin1Char('-') + NullToStr(rs->valueAt(row, 1))});
    }
    return entries;
}

void drawEnvelope(QPainter& p, const QRectF& r, const QColor& paper, const QColor& line)
{
    // The outline grows with the envelope but never gets thinner than 1: a width of 90 gives 3,
    // while the icon's width of 24 would give 0.8 and is raised to 1.
    p.setPen(QPen(line, qMax(1.0, r.width() / 30.0)));
    p.setBrush(paper);
    p.drawRect(r);
    QPainterPath flap;
    flap.moveTo(r.topLeft());
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.55);
    flap.lineTo(r.topRight());
    // With the brush off only the two slanting lines of the flap are drawn, down to 55 percent of
    // the height.
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

// The picture of the instruction column: letters flying off over a blue sky.
QPixmap decorativePicture(const QSize& size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    sky.setColorAt(1, QColor(0x9c, 0xc3, 0xe8));
    // A new pixmap has undefined content, so the sky has to cover all of it before the envelopes
    // are drawn. Their places are fractions of the size and follow it when it changes.
    p.fillRect(pm.rect(), sky);
    const qreal w = size.width();
    const qreal h = size.height();
    drawEnvelope(p, QRectF(w * 0.10, h * 0.40, w * 0.34, h * 0.36), Qt::white, QColor(0x1f, 0x4e, 0x8c));
    drawEnvelope(p, QRectF(w * 0.52, h * 0.22, w * 0.22, h * 0.24), QColor(0xf4, 0xf8, 0xff), QColor(0x2a, 0x5d, 0x9f));
    drawEnvelope(p, QRectF(w * 0.78, h * 0.10, w * 0.13, h * 0.14), QColor(0xe8, 0xf0, 0xfb), QColor(0x2a, 0x5d, 0x9f));
    return pm;
}

QIcon listIcon()
{
    QPixmap pm(32, 32);
    // Without this fill the area around the drawing would show undefined pixels instead of the
    // button behind it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2a, 0x5d, 0x9f), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 3, 20, 25));
    // Four text lines at the heights 9, 14, 19 and 24, inside the sheet that ends at 28.
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(8, 9 + i * 5), QPointF(20, 9 + i * 5));
    p.setPen(QPen(QColor(0x1e, 0x8a, 0x3c), 3));
    p.drawLine(QPointF(25, 18), QPointF(25, 30));
    p.drawLine(QPointF(19, 24), QPointF(31, 24));
    return QIcon(pm);
}

QIcon mailIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    drawEnvelope(p, QRectF(2, 6, 24, 17), Qt::white, QColor(0x2a, 0x5d, 0x9f));
    // The same green plus, centred on 25,24, as in listIcon(), so the two create buttons look
    // alike.
    p.setPen(QPen(QColor(0x1e, 0x8a, 0x3c), 3));
    p.drawLine(QPointF(25, 18), QPointF(25, 30));
    p.drawLine(QPointF(19, 24), QPointF(31, 24));
    return QIcon(pm);
}

QToolButton* pictureButton(const QString& text, const QString& tip, const QIcon& icon, const QSize& size)
{
    auto* b = new QToolButton;
    b->setText(text);
    b->setToolTip(tip);
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A tool button takes the focus by Tab only unless told otherwise; this adds the focus by
    // click.
    b->setFocusPolicy(Qt::StrongFocus);
    b->setFixedSize(size);
    return b;
}
}

namespace JobEditorData {
QList<JobSelectorEntry> maillistEntries(const QString& connStr)
{
    // The order by id matters: after a new list was made, cmdList_Click selects the last entry,
    // which is the one with the highest id.
    return readEntries(connStr, QStringLiteral("select listid, listname from mlist order by listid"));
}

QList<JobSelectorEntry> messageEntries(const QString& connStr)
{
    // Ordered by id for the same reason, as cmdMail_Click also takes the last entry for the new
    // message.
    return readEntries(connStr, QStringLiteral("select msgid, subject from mmsg order by msgid"));
}

}

// ---------------------------------------------------------------------------

frmNewJob::frmNewJob(QWidget* parent)
    : QDialog(parent)
{
    // This has to come first, because the two Init methods fill boxes that are made here. A failed
    // read shows its message and leaves that box without even the placeholder; the dialog still
    // opens.
    buildWindow();
    InitMmsgList();
    InitMlistList();
}

void frmNewJob::buildWindow()
{
    // CustomizeWindowHint drops the default title bar set, so only the title and the close button
    // named here remain. The fixed-size hint gives the frame on Windows that cannot be dragged
    // larger.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Create Job"));
    setFixedSize(697, 493);

    Image1 = new QLabel;
    Image1->setPixmap(decorativePicture(QSize(260, 100)));
    Image1->setFixedSize(260, 100);

    Label4 = new QLabel(QStringLiteral("Instruction"));
    QFont titleFont(QStringLiteral("Arial"), 12, QFont::Bold);
    Label4->setFont(titleFont);
    // A label does not paint its background by default; without this the grey palette colour would
    // not show behind the white text.
    Label4->setAutoFillBackground(true);
    QPalette titlePalette = Label4->palette();
    titlePalette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    Label4->setPalette(titlePalette);
    Label4->setContentsMargins(6, 3, 6, 3);
    Label4->setFixedWidth(260);

    Label1 = new QLabel(QStringLiteral("1. Enter the Job name."));
    Label2 = new QLabel(QStringLiteral("2. Select a Maillist of the job, or create a new one."));
    Label3 = new QLabel(QStringLiteral("3. Select an Email Content of the Job, or create a new one."));
    for (QLabel* l : {Label1, Label2, Label3}) {
        l->setWordWrap(true);
        l->setFixedWidth(250);
    }

    Frame2 = new QGroupBox(QStringLiteral(" Step 1 : Enter the Job Name "));
    txtJobName = new QLineEdit;
    // Lifts the line edit's built-in limit of 32767 characters, so a long name is not cut while it
    // is typed or set.
    txtJobName->setMaxLength(std::numeric_limits<int>::max());
    auto* frame2Layout = new QHBoxLayout(Frame2);
    frame2Layout->addWidget(txtJobName);

    Frame3 = new QGroupBox(QStringLiteral("Step  2 : Select a Mail List "));
    combMlist = new LockableComboBox;
    cmdList = pictureButton(QStringLiteral("Create List"), QStringLiteral("Create New Maillist"), listIcon(),
                            QSize(72, 69));
    auto* frame3Layout = new QHBoxLayout(Frame3);
    frame3Layout->addWidget(combMlist, 1, Qt::AlignTop);
    frame3Layout->addWidget(cmdList, 0, Qt::AlignTop);

    Frame4 = new QGroupBox(QStringLiteral(" Step 3 : Select a Mail Content "));
    combMmsg = new LockableComboBox;
    cmdMail = pictureButton(QStringLiteral("Create Mail"), QStringLiteral("Create New Email"), mailIcon(),
                            QSize(72, 69));
    auto* frame4Layout = new QHBoxLayout(Frame4);
    frame4Layout->addWidget(combMmsg, 1, Qt::AlignTop);
    frame4Layout->addWidget(cmdMail, 0, Qt::AlignTop);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"));
    cmdOK = new QPushButton(QStringLiteral("Create"));
    for (QPushButton* b : {cmdCancel, cmdOK}) {
        // Neither button is the window's default: Enter does nothing of its own.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setFixedSize(72, 25);
    }

    Label1->setBuddy(txtJobName);
    Label2->setBuddy(combMlist);
    Label3->setBuddy(combMmsg);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(Image1);
    left->addSpacing(12);
    left->addWidget(Label4);
    left->addWidget(Label1);
    left->addWidget(Label2);
    left->addWidget(Label3);
    left->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    buttons->addSpacing(8);
    buttons->addWidget(cmdOK);

    auto* right = new QVBoxLayout;
    right->setSpacing(22);
    right->addSpacing(44);
    right->addWidget(Frame2);
    right->addWidget(Frame3);
    right->addWidget(Frame4);
    right->addStretch();
    right->addLayout(buttons);

    // Passing the dialog makes this its layout. The widgets and layouts created without a parent
    // above get their owner when the two columns are added, so none is deleted by hand.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 16, 24, 24);
    outer->setSpacing(24);
    outer->addLayout(left);
    outer->addLayout(right, 1);

    // The tab order can only be set once the widgets share a window, which is so after the layouts
    // were joined to the dialog.
    setTabOrder(txtJobName, combMlist);
    setTabOrder(combMlist, cmdList);
    setTabOrder(cmdList, combMmsg);
    setTabOrder(combMmsg, cmdMail);
    setTabOrder(cmdMail, cmdCancel);
    setTabOrder(cmdCancel, cmdOK);

    // The tooltip follows every selection, the user's and the program's.
    connect(combMlist, &QComboBox::currentIndexChanged, this, &frmNewJob::combMlist_Click);
    // This signal also comes when the user picks the entry that is already current, where
    // currentIndexChanged stays silent. A new pick runs the slot twice with the same outcome.
    connect(combMlist, &QComboBox::activated, this, &frmNewJob::combMlist_Click);
    connect(combMmsg, &QComboBox::currentIndexChanged, this, &frmNewJob::combMmsg_Click);
    connect(combMmsg, &QComboBox::activated, this, &frmNewJob::combMmsg_Click);
    connect(cmdList, &QToolButton::clicked, this, &frmNewJob::cmdList_Click);
    connect(cmdMail, &QToolButton::clicked, this, &frmNewJob::cmdMail_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmNewJob::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNewJob::cmdCancel_Click);
}

// Edit mode shows the given texts, locks both selectors and leaves txtJobName as it is, so the
// caller has to put the job's name there. Create mode empties the name, goes back to the
// placeholders and ignores pmlist and pmmsg. Both set every lock, button and caption, because the
// dialog can be used again in the other mode.
void frmNewJob::SetAttribute(bool pisEdit, qint32 pJobid, const QString& pmlist, const QString& pmmsg)
{
    rtn = 0;
    isEdit = pisEdit;
    if (pisEdit) {
        showEntry(combMlist, pmlist);
        showEntry(combMmsg, pmmsg);
        combMlist->setLocked(true);
        combMmsg->setLocked(true);
        cmdList->setEnabled(false);
        cmdMail->setEnabled(false);
        setWindowTitle(QStringLiteral("Edit Job"));
        cmdOK->setText(QStringLiteral("Save"));
    } else {
        txtJobName->clear();
        // A box whose entries could not be read is empty and gets -1, no selection, instead of the
        // placeholder at 0.
        combMlist->setCurrentIndex(combMlist->count() > 0 ? 0 : -1);
        combMmsg->setCurrentIndex(combMmsg->count() > 0 ? 0 : -1);
        combMlist->setLocked(false);
        combMmsg->setLocked(false);
        cmdList->setEnabled(true);
        cmdMail->setEnabled(true);
        setWindowTitle(QStringLiteral("Create Job"));
        cmdOK->setText(QStringLiteral("Create"));
    }
    // Within the dialog only UpdateJob uses the id.
    jobid = pJobid;
}

// The box stands on the entry of that text when it has one; it shows the text either way.
void frmNewJob::showEntry(LockableComboBox* box, const QString& text)
{
    // The text is set after the index because choosing an index replaces the text. When list 7 has
    // been renamed since, "7-News" is not found, the index becomes -1 and the box would be blank
    // without the next line.
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    box->setEditText(text);
    showStart(box);
}

void frmNewJob::fillSelector(QComboBox* box, const QString& placeholder, const QList<JobSelectorEntry>& entries)
{
    box->clear();
    // The placeholder takes index 0 with id 0, so real entries start at index 1. The checks in
    // cmdOK_Click rely on that.
    box->addItem(placeholder, qint64(0));
    for (const JobSelectorEntry& e : entries)
        box->addItem(e.text, e.id);
    box->setCurrentIndex(0);
}

bool frmNewJob::InitMlistList()
{
    try {
        // The entries are read before fillSelector clears the box, so a failed read leaves the
        // earlier entries and the selection alone. The returned false keeps cmdList_Click from
        // selecting an entry of the old list.
        fillSelector(combMlist, kMaillistPlaceholder, JobEditorData::maillistEntries(ConnStr::sysFile()));
        return true;
    } catch (const AppError& e) {
        showDescriptionBox(e);
        return false;
    }
}

bool frmNewJob::InitMmsgList()
{
    try {
        fillSelector(combMmsg, kMessagePlaceholder, JobEditorData::messageEntries(ConnStr::sysFile()));
        return true;
    } catch (const AppError& e) {
        showDescriptionBox(e);
        return false;
    }
}

void frmNewJob::combMlist_Click()
{
    combMlist->setToolTip(combMlist->currentText());
    showStart(combMlist);
}

void frmNewJob::combMmsg_Click()
{
    combMmsg->setToolTip(combMmsg->currentText());
    showStart(combMmsg);
}

void frmNewJob::cmdList_Click()
{
    // The pointer turns null if the dialog is destroyed while exec() runs, for example on being
    // closed, and rtn is then not read.
    QPointer<frmNewList> dialog;
    try {
        frmNewList& f = ::window<frmNewList>();
        // The result and the input are reset before the dialog is shown, so what an earlier use
        // left cannot pass for this one's.
        f.rtn = 0;
        f.Text1->setText(QString());
        f.LoadListType();
        f.Combo1->setCurrentText(QStringLiteral("Customer"));
        dialog = &f;
    } catch (const AppError& e) {
        showDescriptionBox(e);
        return;
    }
    dialog->exec();
    // After a successful reload the box stands on the placeholder, and the last entry is selected
    // as the new list. When the dialog was cancelled, the earlier choice stays.
    if (dialog && dialog->rtn == 1 && InitMlistList())
        combMlist->setCurrentIndex(combMlist->count() - 1);
}

void frmNewJob::cmdMail_Click()
{
    QPointer<frmNewMail> dialog = &::window<frmNewMail>();
    dialog->rtn = 0;
    dialog->ResetFields();
    dialog->SetAttribute(false);
    dialog->exec();
    // The reload is tried only after a reported success, and the selection moves only if the
    // reload worked.
    if (dialog && dialog->rtn == 1 && InitMmsgList())
        combMmsg->setCurrentIndex(combMmsg->count() - 1);
}

void frmNewJob::cmdOK_Click()
{
    if (txtJobName->text().isEmpty()) {
        ui().msgBox(QStringLiteral("Job Name cannot be empty !"), Ui::Ok, QStringLiteral("Job Manager"));
        return;
    }
    // In edit mode the boxes stand locked on the job's own entries, which need not
    // (any longer) be among the entries: only the placeholder is refused there.
    const auto refused = [this](const LockableComboBox* box) {
        const int entry = box->selectedEntry();
        // When creating, -1 and 0 are refused and 1 or more passes. When editing, -1 passes as
        // well, which showEntry leaves for a text without an entry.
        return isEdit ? entry == 0 : entry <= 0;
    };
    if (refused(combMlist)) {
        ui().msgBox(QStringLiteral("Please a maillist."), Ui::Ok);
        return;
    }
    if (refused(combMmsg)) {
        ui().msgBox(QStringLiteral("Please a mail content."), Ui::Ok);
        return;
    }
    // rtn becomes 1 only after the store call has come back without an error. On an AppError the
    // dialog stays open with the input intact, and the user can try again.
    try {
        if (isEdit)
            UpdateJob();
        else
            InsertJob();
    } catch (const AppError& e) {
        showDescriptionBox(e);
        return;
    }
    rtn = 1;
    accept();
}

void frmNewJob::cmdCancel_Click()
{
    rtn = 0;
    reject();
}

void frmNewJob::InsertJob()
{
    // The ids come from the data stored with each entry, not from the shown text. cmdOK_Click has
    // already refused index 0 and below, so the placeholder's 0 is not written.
    const qint64 listid = combMlist->itemData(combMlist->selectedEntry()).toLongLong();
    const qint64 msgid = combMmsg->itemData(combMmsg->selectedEntry()).toLongLong();
    JobStore::insert(txtJobName->text(), listid, msgid);
}

void frmNewJob::UpdateJob()
{
    // Only the name is saved; maillist and message are locked in edit mode.
    JobStore::rename(jobid, txtJobName->text());
}

void frmNewJob::closeEvent(QCloseEvent* event)
{
    // Closed by its frame, the dialog is destroyed and made anew by its next use.
    // OK and Cancel only hide it (accept and reject send no close event), so it
    // keeps its state; the attribute is not set for good because exec() would then
    // destroy the dialog after every use.
    setAttribute(Qt::WA_DeleteOnClose, true);
    // The base class rejects the dialog, which ends a running exec(). rtn is not touched here and
    // keeps the 0 that SetAttribute gave it.
    QDialog::closeEvent(event);
}

void frmNewJob::keyPressEvent(QKeyEvent* event)
{
    // Esc is no Cancel button here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog would reject on Esc. Accepting the key ends its handling here, while Esc with a
        // modifier still reaches the base class.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmNewJob::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the first show only, so a reused dialog stays where the user moved it. On a free
    // area of 1920 by 1040 at the origin the centre is 959,519; taking off half of 697 by 493,
    // that is 348 and 246, puts the corner at 611,273.
    if (!m_centred) {
        m_centred = true;
        if (QScreen* s = screen())
            move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
}
