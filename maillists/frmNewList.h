#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// "New Maillist": takes a name and a type and creates the list. OK, Cancel and
// "Import Maillist" hide it and keep its state; the title bar's close button discards it.
class frmNewList : public QDialog {
    Q_OBJECT
public:
    explicit frmNewList(QWidget* parent = nullptr);

    // 1 after a list was created, 0 after loading, closing and Cancel.
    static inline int rtn = 0;
    // The list CreateList created last.
    static inline qint32 listid = 0;

    // Adds the types stored in mlist that the type box does not offer yet. Throws AppError.
    void LoadListType();

    QLabel* List;
    QLineEdit* Text1;
    QLabel* Label1;
    QComboBox* Combo1;
    QToolButton* cmdImport;
    QPushButton* Command2;
    QPushButton* Command3;

public slots:
    void Command3_Click();
    void cmdImport_Click();
    void Command2_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool namesGiven();
    bool CreateList();
};
