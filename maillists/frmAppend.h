#pragma once
#include "maillists/ListCopyWindow.h"

class QComboBox;

// "Append Maillists": copies the recipients of the ticked lists into the list chosen
// in the drop-down. Closing it discards its controls; its members outlive it.
class frmAppend : public ListCopyWindow {
    Q_OBJECT
public:
    explicit frmAppend(QWidget* parent = nullptr);

    // 1 after a run that reached its end; the caller sets 0.
    static inline int rtn = 0;

    // Fills the list of maillists and the target drop-down, the first entry selected.
    void list_refresh();
    // Selects the target entry whose text is `str` exactly; none: the selection stays.
    void SearchMail(const QString& str);

    QLabel* Label1;
    QComboBox* combMaillist;

protected:
    void listsCleared() override;
    void addList(qint64 listid, const QString& text) override;
    bool mayStart() override;
    qint64 target() override;
    void setRunResult() override { rtn = 1; }
    void discard() override;
};
