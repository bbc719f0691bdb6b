/*
 * Shows a message as one recipient of a list would get it and steps through the list record by
 * record. The personalising, the boxes and the record position belong to a RecipientPreview; this
 * window adds the navigation bar, the notice about a running job, and the key and close handling.
 * Load_db comes first and fills the preview. After that, buttons and keys ask the preview to step,
 * and its recordMoved signal comes back to refresh the record label, so the label follows the
 * preview rather than the click.
 */
#include "messages/frmPreview.h"

#include "common/AppError.h"
#include "common/ListInUse.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "messages/RecipientPreview.h"
#include "widgets/RecordKeys.h"
#include "widgets/ThemeIcon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The button shows only an icon, so the tip doubles as its accessible name. The fallback is a
// style icon handed to themeIcon with the theme name.
QToolButton* navButton(QWidget* parent, const char* name, const QString& tip, const char* icon,
                       QStyle::StandardPixmap fallback)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(themeIcon(QLatin1String(icon), fallback));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    return button;
}
}

frmPreview::frmPreview(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Preview"));
    setSizeGripEnabled(true);
    resize(624, 432);

    preview = new RecipientPreview(RecipientPreview::Arrangement::Window, true, this);

    Frame2 = new QFrame(preview->Frame1);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setFrameShape(QFrame::HLine);
    Frame2->setFrameShadow(QFrame::Sunken);

    picStatBox = new QFrame(preview->Frame1);
    picStatBox->setObjectName(QStringLiteral("picStatBox"));
    auto* bar = new QHBoxLayout(picStatBox);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    cmdFirst = navButton(picStatBox, "cmdFirst", QStringLiteral("First Record"), "go-first",
                         QStyle::SP_MediaSkipBackward);
    cmdPrevious = navButton(picStatBox, "cmdPrevious", QStringLiteral("Prior Record"), "go-previous",
                            QStyle::SP_MediaSeekBackward);
    cmdNext = navButton(picStatBox, "cmdNext", QStringLiteral("Next Record"), "go-next", QStyle::SP_MediaSeekForward);
    cmdLast = navButton(picStatBox, "cmdLast", QStringLiteral("Last Record"), "go-last", QStyle::SP_MediaSkipForward);
    lblStatus = new QLabel(picStatBox);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAutoFillBackground(true);
    // The fill colour takes effect only because autoFillBackground is on. Both colours are set, so
    // the text stays readable under a dark palette.
    QPalette white = lblStatus->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    lblStatus->setPalette(white);
    bar->addWidget(cmdFirst);
    bar->addWidget(cmdPrevious);
    bar->addWidget(lblStatus, 1);
    bar->addWidget(cmdNext);
    bar->addWidget(cmdLast);

    // Taken before anything is added, because adding a row raises the count. With a rowCount of 5,
    // the line goes into row 5 and the bar into row 6, and the span of -1 stretches each to the
    // last column.
    const int rows = preview->frameLayout->rowCount();
    preview->frameLayout->addWidget(Frame2, rows, 0, 1, -1);
    preview->frameLayout->addWidget(picStatBox, rows + 1, 0, 1, -1);

    // txtSource and WebBrowser1 are second names for the preview's own widgets, not new ones. The
    // layout below moves them into this window.
    txtSource = preview->bodyText;
    txtSource->setObjectName(QStringLiteral("txtSource"));
    txtSource->setLineWrapMode(QPlainTextEdit::NoWrap);
    WebBrowser1 = preview->bodyBrowser;
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));

    lblBeingSent = new QLabel(QStringLiteral("This maillist is being sent by a running job: its recipients cannot be "
                                             "changed until the job is paused or has ended."),
                              this);
    lblBeingSent->setObjectName(QStringLiteral("lblBeingSent"));
    lblBeingSent->setWordWrap(true);
    lblBeingSent->hide();

    auto* column = new QVBoxLayout(this);
    column->addWidget(preview->Frame1);
    column->addWidget(lblBeingSent);
    column->addWidget(txtSource, 1);
    column->addWidget(WebBrowser1, 1);

    connect(cmdFirst, &QToolButton::clicked, this, &frmPreview::cmdFirst_Click);
    connect(cmdPrevious, &QToolButton::clicked, this, &frmPreview::cmdPrevious_Click);
    connect(cmdNext, &QToolButton::clicked, this, &frmPreview::cmdNext_Click);
    connect(cmdLast, &QToolButton::clicked, this, &frmPreview::cmdLast_Click);
    connect(preview, &RecipientPreview::recordMoved, this, &frmPreview::adoPrimaryRS_MoveComplete);

    // Every control hands its keys to the window first.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // The frame is not counted: rect() is the 624 by 432 set above, so the offset from the
    // screen's centre is about half of that.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

frmPreview::~frmPreview()
{
    ui().setBusy(false);
}

// Can be called again for another list; the editable state and the notice are set from the list's
// state each time. Load runs last, so both already match the list if it throws.
void frmPreview::Load_db(const QString& pdbfile, const QString&, qint32 lListid, const QString& lSource,
                         const QString& lFormat)
{
    // A pass writes each status by the recipient's key: a recipient changed under it would get another's mark.
    const bool beingSent = ListInUse::isBeingSent(lListid);
    preview->setEditable(!beingSent);
    lblBeingSent->setVisible(beingSent);
    preview->Load(pdbfile, lSource, lFormat);
}

// Runs on the preview's recordMoved, whichever button or key caused the step.
void frmPreview::adoPrimaryRS_MoveComplete()
{
    lblStatus->setText(QStringLiteral("Record: ") + QString::number(preview->position()));
}

void frmPreview::cmdFirst_Click()
{
    preview->step(&RecipientPreview::First);
}

// The direction is passed as a pointer to a RecipientPreview member, so all four buttons share the
// one step routine.
void frmPreview::cmdPrevious_Click()
{
    preview->step(&RecipientPreview::Previous);
}

void frmPreview::cmdNext_Click()
{
    preview->step(&RecipientPreview::Next);
}

void frmPreview::cmdLast_Click()
{
    preview->step(&RecipientPreview::Last);
}

bool frmPreview::Form_KeyDown(int key, Qt::KeyboardModifiers shift)
{
    return stepRecordByKey(*this, key, shift);
}

// Installed on every child that existed at the end of the constructor. Example: a key pressed in
// txtSource arrives with watched equal to the focus widget and steps once; if the box ignores it,
// its parent gets the same key, but the parent is not the focus widget, so no second step follows.
bool frmPreview::eventFilter(QObject* watched, QEvent* event)
{
    // A key its control leaves alone goes on to the control's parents: act on it once, where it arrived.
    if (event->type() == QEvent::KeyPress && watched == focusWidget()) {
        auto* key = static_cast<QKeyEvent*>(event);
        Form_KeyDown(key->key(), key->modifiers());
        // The key still reaches the control.
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

void frmPreview::keyPressEvent(QKeyEvent* event)
{
    // The window has no cancel button: Esc closes nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // QDialog would turn Esc into reject(), which is why that key is caught above; other keys keep
    // their usual dialog handling.
    QDialog::keyPressEvent(event);
}

void frmPreview::closeEvent(QCloseEvent* event)
{
    // The base class runs first because it may refuse the close by ignoring the event. Only an
    // accepted close may discard the window.
    QDialog::closeEvent(event);
    if (event->isAccepted())
        discardWindow(this);
}
