#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Edit Maillist": collects a new name and type for a list; its caller writes them.
class frmEditList : public QDialog {
    Q_OBJECT
public:
    explicit frmEditList(QWidget* parent = nullptr);

    // 1 after Save, 0 after loading, closing and Cancel.
    static inline int rtn = 0;
    // The edited list, set by the caller.
    static inline qint32 listid = 0;

    QLabel* List;
    QLineEdit* Text1;
    QLabel* Label1;
    QComboBox* Combo1;
    QPushButton* Command2;
    QPushButton* Command3;

public slots:
    void Command3_Click();
    void Command2_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
