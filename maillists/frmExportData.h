#pragma once
#include "maillists/ExportDialog.h"

#include <QString>

#include <memory>

class QCheckBox;
class Recordset;

// "Export/Copy Records": writes the rows of a recordset (the main window's recipient
// grid, in its order) to a delimited text file, a new workbook opened on the desktop,
// or the clipboard. Every column but the last two is written, so the grid's Status
// and Fail Reason never are. Open(rows, owner) is the whole of what a caller does.
// "Close" hides the window, which keeps its settings; discarding it lets the rows go.
class frmExportData : public ExportDialog<frmExportData> {
    Q_OBJECT
public:
    explicit frmExportData(QWidget* parent = nullptr);

    // Hands the rows to the one window and shows it modally in front of `owner`.
    static void Open(std::shared_ptr<Recordset> rows, QWidget* owner = nullptr);

    // The rows to export. They are read by position: the grid's current row stays put.
    std::shared_ptr<Recordset> sqldynaset;

    QGroupBox* frmOption;
    QCheckBox* chkMem;
    QCheckBox* chkExcel;
    QCheckBox* chkHeader;
    QPushButton* Command1;
    QPushButton* cmdCancel;

public slots:
    void chkExcel_Click();
    void chkMem_Click();
    void cmdFile_Click();
    void cmdExport_Click();
    void cmdCancel_Click();
    void Command1_Click();

private:
    void ExportData();
    void setPathEnabled();
};
