#pragma once
#include <QWidget>

// The import window's picture of the text format: a few sample lines in a text
// editor, with callouts naming the address, the separator and the two optional names.
class ImportFormatPicture : public QWidget {
    Q_OBJECT
public:
    explicit ImportFormatPicture(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
