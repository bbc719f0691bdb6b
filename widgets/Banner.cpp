/*
 * Colours a frame and its caption through their own palettes, the grey fill on Window and the
 * white text on WindowText.
 */
#include "widgets/Banner.h"

#include <QFrame>
#include <QLabel>

namespace {
const QColor BannerColour(128, 128, 128);
}

QFrame* banner(QWidget* parent, int height)
{
    auto* frame = new QFrame(parent);
    // A child widget leaves its background unpainted by default; without this the Window colour
    // set below would not show.
    frame->setAutoFillBackground(true);
    QPalette p = frame->palette();
    p.setColor(QPalette::Window, BannerColour);
    frame->setPalette(p);
    frame->setFixedHeight(height);
    return frame;
}

QLabel* bannerLabel(const QString& text, int pointSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font(QStringLiteral("Arial"), pointSize);
    font.setBold(true);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}
