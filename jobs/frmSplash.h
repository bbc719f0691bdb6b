#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QTimer;

// The splash window shown at start-up, which also serves as the About box. It
// closes itself after three seconds, on any key or on a click, and is made anew
// for every showing. The About box stops Timer1 before showing it.
class frmSplash : public QDialog {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);

    QTimer* Timer1 = nullptr;
    QFrame* Frame1 = nullptr;
    QLabel* imgLogo = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* lblProductName = nullptr;
    QLabel* lblPlatform = nullptr;
    QLabel* lblVersion = nullptr;

public slots:
    void Timer1_Timer();
    void Frame1_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
