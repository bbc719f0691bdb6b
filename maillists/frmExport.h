#pragma once
#include "maillists/ExportDialog.h"

#include <QString>

class QCheckBox;
class QRadioButton;

// "Export Maillist": writes the recipients of one maillist (all, those not failed, or
// the failed ones) to a delimited text file or a new workbook opened on the desktop.
// Open(listid, name) is the whole of what a caller does. Export hides the window,
// which keeps its settings for the next opening.
class frmExport : public ExportDialog<frmExport> {
    Q_OBJECT
public:
    explicit frmExport(QWidget* parent = nullptr);

    // Prepares the one window for a list and shows it modally in front of `owner`.
    static void Open(qint32 listid, const QString& listname, QWidget* owner = nullptr);

    // Empties the path and names the list in the frame; nothing else is reset.
    void SetAttribute(qint32 mListid, const QString& lname);

    qint32 listId() const { return m_listid; }

    QGroupBox* Frame1;
    QCheckBox* chkExcel;
    QLabel* Label3;
    QRadioButton* OptionAll;
    QRadioButton* OptionSucc;
    QRadioButton* OptionFail;
    QPushButton* Command1;

public slots:
    void chkExcel_Click();
    void cmdFile_Click();
    void cmdExport_Click();
    void Command1_Click();

private:
    void ExportList();

    qint32 m_listid = 0;
};
