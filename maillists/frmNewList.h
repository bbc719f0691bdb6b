#pragma once
#include "maillists/ListNameDialog.h"

class QToolButton;

// "New Maillist": takes a name and a type and creates the list. OK, Cancel and
// "Import Maillist" hide it and keep its state; the title bar's close button discards it.
class frmNewList : public ListNameDialog<frmNewList> {
    Q_OBJECT
public:
    explicit frmNewList(QWidget* parent = nullptr);

    // 1 after a list was created, 0 after loading, closing and Cancel.
    static inline int rtn = 0;
    // The list CreateList created last.
    static inline qint32 listid = 0;

    // Adds the types stored in mlist that the type box does not offer yet. Throws AppError.
    void LoadListType();

    QToolButton* cmdImport;

public slots:
    void Command3_Click();
    void cmdImport_Click();

private:
    bool CreateList();
};
