#pragma once
#include "maillists/ListCopyWindow.h"

class QComboBox;
class QLineEdit;

// "Merge Maillists": makes a new list from the typed name and type, then copies the
// recipients of the ticked lists into it. Closing it discards its controls; its
// members outlive it.
class frmMerge : public ListCopyWindow {
    Q_OBJECT
public:
    explicit frmMerge(QWidget* parent = nullptr);

    // 1 after a run that reached its end; the caller sets 0.
    static inline int rtn = 0;

    // Fills the list of maillists.
    void list_refresh();
    // Adds the types stored in mlist that the type box does not offer yet. Throws AppError.
    void LoadListType();

    QLabel* Label1;
    QLineEdit* txtListname;
    QLabel* Label2;
    QComboBox* Combo1;

protected:
    bool mayStart() override;
    qint64 target() override;
    void setRunResult() override { rtn = 1; }
    void discard() override;

private:
    // The new list from the two boxes; 0 when it could not be made (said in a box).
    qint64 CreateList();
};
