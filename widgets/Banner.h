#pragma once
#include <QString>

class QFrame;
class QLabel;
class QWidget;

// The grey bands across a window with white bold captions on them.
QFrame* banner(QWidget* parent, int height);
// A caption for a banner; a long one is cut rather than widening the window.
QLabel* bannerLabel(const QString& text, int pointSize, QWidget* parent);
