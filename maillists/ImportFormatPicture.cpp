/*
 * Paints a mock text editor with four sample lines and four callouts around it. Nothing is kept
 * between paints: each paintEvent measures the sample text with the current fonts and widget size
 * and derives the callouts' targets from it. Two callouts sit above the editor and point at the
 * first line, two sit below and point at the second.
 */
#include "maillists/ImportFormatPicture.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace {
// paintEvent searches the first line for one comma and the second for two, so those must stay when
// the samples change. The number of lines sets the editor's height.
const QStringList kLines = {
    QStringLiteral("john.smith@example.com,John,Smith"),
    QStringLiteral("mary@example.net,Mary,Jones"),
    QStringLiteral("peter@example.org"),
    QStringLiteral("sue@example.org"),
};

// The leader leaves the label by the edge facing the target: the top edge when the target lies
// higher, else the bottom one. The painter keeps the pen and brush set here, and the text uses the
// caller's font.
void callout(QPainter& p, const QRect& label, const QString& text, const QPoint& target)
{
    p.setPen(QColor(0x80, 0x60, 0x00));
    p.setBrush(QColor(0xFF, 0xF6, 0xD0));
    p.drawRoundedRect(label, 4, 4);
    p.drawText(label, Qt::AlignCenter, text);
    const QPoint from(label.center().x(), target.y() < label.top() ? label.top() : label.bottom());
    p.drawLine(from, target);
    p.setBrush(QColor(0x80, 0x60, 0x00));
    p.drawEllipse(target, 2, 2);
}
}

ImportFormatPicture::ImportFormatPicture(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Sample lines of an import file"));
}

QSize ImportFormatPicture::sizeHint() const
{
    return {340, 195};
}

void ImportFormatPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // One point smaller than the widget's font, but at least 7. A font sized in pixels reports -1
    // here and so also gets 7.
    mono.setPointSizeF(qMax(7.0, font().pointSizeF() - 1));
    const QFontMetrics mm(mono);
    QFont small = font();
    small.setPointSizeF(qMax(7.0, font().pointSizeF() - 1));
    const QFontMetrics sm(small);

    // The editor window in the middle.
    const int lineHeight = mm.height();
    // 18 for the title bar, the lines, and 10 below them: with 15-pixel lines, 18 + 60 + 10 = 88.
    const int editorHeight = 18 + lineHeight * int(kLines.size()) + 10;
    const QRect editor(6, (height() - editorHeight) / 2, width() - 12, editorHeight);
    p.setPen(QColor(0x70, 0x70, 0x70));
    p.setBrush(Qt::white);
    p.drawRect(editor);
    const QRect title(editor.left(), editor.top(), editor.width(), 16);
    p.fillRect(title.adjusted(1, 1, 0, 0), QColor(0xD8, 0xDF, 0xEA));
    p.setFont(small);
    p.setPen(Qt::black);
    p.drawText(title.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("email.txt - Text Editor"));

    p.setFont(mono);
    const int textLeft = editor.left() + 8;
    // drawText takes the baseline, not the top of the text, hence the added ascent.
    const int firstBaseline = title.bottom() + 6 + mm.ascent();
    for (int i = 0; i < kLines.size(); ++i)
        p.drawText(textLeft, firstBaseline + i * lineHeight, kLines.at(i));

    // The address and the separator are shown on the first line, the names on the
    // second, whose words have nothing below them.
    auto xOf = [&](const QString& line, int index) { return textLeft + mm.horizontalAdvance(line.left(index)); };
    const QString& one = kLines.at(0);
    const QString& two = kLines.at(1);
    // With these samples the first line's comma is at 22, and the second line's are at 16 and 21,
    // so the last name spans 22 to 27.
    const int comma = int(one.indexOf(QLatin1Char(',')));
    const int a = int(two.indexOf(QLatin1Char(',')));
    const int b = int(two.indexOf(QLatin1Char(','), a + 1));
    const int top = firstBaseline - mm.ascent();
    const int under = firstBaseline + lineHeight + mm.descent();
    const QPoint address((xOf(one, 0) + xOf(one, comma)) / 2, top);
    const QPoint separator((xOf(one, comma) + xOf(one, comma + 1)) / 2, top);
    const QPoint first((xOf(two, a + 1) + xOf(two, b)) / 2, under);
    const QPoint last((xOf(two, b + 1) + xOf(two, int(two.size()))) / 2, under);

    p.setFont(small);
    const int h = sm.height() + 6;
    auto box = [&](const QString& text, int centreX, bool above) {
        const int w = sm.horizontalAdvance(text) + 12;
        // Keeps the label 2 pixels inside the widget: at width 340, a label 100 wide may start
        // from 2 to 238.
        const int x = qBound(2, centreX - w / 2, width() - w - 2);
        const int y = above ? qMax(2, editor.top() - h - 8) : qMin(height() - h - 2, editor.bottom() + 8);
        return QRect(x, y, w, h);
    };
    // The offsets to the centres move only the labels apart; the leaders still end at the measured
    // targets.
    callout(p, box(QStringLiteral("Email address"), address.x() - 20, true), QStringLiteral("Email address"), address);
    callout(p, box(QStringLiteral("Separator"), separator.x() + 60, true), QStringLiteral("Separator"), separator);
    callout(p, box(QStringLiteral("First name (optional)"), first.x() - 50, false),
            QStringLiteral("First name (optional)"), first);
    callout(p, box(QStringLiteral("Last name (optional)"), last.x() + 50, false),
            QStringLiteral("Last name (optional)"), last);
}
