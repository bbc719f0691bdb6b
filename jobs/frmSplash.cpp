/*
 * Builds a frameless modal dialog wholly in its constructor: a drawn logo beside three labels,
 * with two theme icons below, between two grey rules. The constructor also starts the timer, so
 * the three seconds run from construction and not from the first showing. The timeout, a mouse
 * release on the frame and a key press all end in close(), which also deletes the window.
 */
#include "jobs/frmSplash.h"

#include "widgets/ThemeIcon.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The label is fixed at `size` because QIcon::pixmap may return a smaller picture than asked for,
// and the row must not shift when it does.
QLabel* picture(QWidget* parent, const QString& name, QStyle::StandardPixmap fallback, int size)
{
    auto* label = new QLabel(parent);
    label->setPixmap(themeIcon(name, fallback).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// The program's logo: a letter on its way, on the grey of the banners.
QPixmap logoPicture(int size)
{
    QPixmap picture(size, size);
    // A new QPixmap holds undefined pixels, so without this fill the corners outside the rounded
    // square would show rubbish.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(128, 128, 128));
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.16, s * 0.16);
    // Every measure is a fraction of the size, so the drawing scales as a whole. At 96 the letter
    // starts at (15.36, 28.8) and is 65.28 wide and 42.24 high.
    const QRectF letter(s * 0.16, s * 0.30, s * 0.68, s * 0.44);
    p.setBrush(Qt::white);
    p.drawRect(letter);
    p.setPen(QPen(QColor(128, 128, 128), s * 0.035, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath flap;
    flap.moveTo(letter.topLeft());
    flap.lineTo(letter.center().x(), letter.top() + letter.height() * 0.58);
    flap.lineTo(letter.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    p.drawRect(QRectF(letter.right() - s * 0.15, letter.top() + s * 0.04, s * 0.10, s * 0.12));
    return picture;
}

// A thin coloured rule, for decoration.
QFrame* band(QWidget* parent, const QColor& colour, int height)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(height);
    // A child widget does not paint its Window colour by itself; without this the palette set
    // below would have no visible effect.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, colour);
    line->setPalette(p);
    return line;
}
}

frmSplash::frmSplash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // The window must be created with new, and a pointer to it must not be used once it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(480, 270);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Frame1 = new QFrame(this);
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Raised);
    Frame1->setLineWidth(2);
    // The frame fills the dialog without margins and its labels pass on mouse events they ignore,
    // so one filter here catches a click anywhere.
    Frame1->installEventFilter(this);
    outer->addWidget(Frame1);

    auto* column = new QVBoxLayout(Frame1);
    column->setContentsMargins(18, 18, 18, 14);
    column->setSpacing(8);
    column->addWidget(band(Frame1, QColor(128, 128, 128), 6));

    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    imgLogo = new QLabel(Frame1);
    imgLogo->setPixmap(logoPicture(96));
    imgLogo->setFixedSize(96, 96);
    row->addWidget(imgLogo, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    lblProductName = new QLabel(QStringLiteral("Pelicanpost V3.3.11"), Frame1);
    QFont big = lblProductName->font();
    big.setPointSize(20);
    big.setBold(true);
    lblProductName->setFont(big);
    lblPlatform = new QLabel(QStringLiteral("Linux"), Frame1);
    QFont platform = lblPlatform->font();
    platform.setPointSize(13);
    lblPlatform->setFont(platform);
    lblVersion = new QLabel(Frame1);
    texts->addWidget(lblProductName);
    texts->addWidget(lblPlatform);
    texts->addWidget(lblVersion);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    column->addLayout(row, 1);

    auto* pictures = new QHBoxLayout;
    Image1 = picture(Frame1, QStringLiteral("x-office-address-book"), QStyle::SP_DirIcon, 32);
    Image2 = picture(Frame1, QStringLiteral("mail-message-new"), QStyle::SP_FileIcon, 32);
    pictures->addStretch(1);
    pictures->addWidget(Image1);
    pictures->addWidget(Image2);
    column->addLayout(pictures);
    column->addWidget(band(Frame1, QColor(128, 128, 128), 6));

    Timer1 = new QTimer(this);
    Timer1->setInterval(3000);
    // Qt's default coarse timer may be off by 5 percent, here up to 150 ms.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);
    Timer1->start();
}

void frmSplash::Timer1_Timer()
{
    // The timer repeats, so it is stopped before closing.
    Timer1->stop();
    close();
}

void frmSplash::Frame1_Click()
{
    close();
}

// Does not call QDialog's handler, so Escape and Enter take the same close() path as other keys.
void frmSplash::keyPressEvent(QKeyEvent* event)
{
    // A modifier held down alone is not a key press of its own.
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr: return;
    default: event->accept(); close();
    }
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release, not the press; returning true keeps the frame from handling the event
    // as well.
    if (watched == Frame1 && event->type() == QEvent::MouseButtonRelease) {
        Frame1_Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
