#pragma once
#include <QDialog>

class QPlainTextEdit;

// "Sample Import File": the text format by example. Closing it discards it.
class frmSample : public QDialog {
    Q_OBJECT
public:
    explicit frmSample(QWidget* parent = nullptr);

    QPlainTextEdit* Text1;

    static QString sampleText();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
