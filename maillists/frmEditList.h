#pragma once
#include "maillists/ListNameDialog.h"

// "Edit Maillist": collects a new name and type for a list; its caller writes them.
class frmEditList : public ListNameDialog<frmEditList> {
    Q_OBJECT
public:
    explicit frmEditList(QWidget* parent = nullptr);

    // 1 after Save, 0 after loading, closing and Cancel.
    static inline int rtn = 0;
    // The edited list, set by the caller.
    static inline qint32 listid = 0;

public slots:
    void Command3_Click();
};
