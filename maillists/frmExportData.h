#pragma once
#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Recordset;

// "Export/Copy Records": writes the rows of a recordset (the main window's recipient
// grid, in its order) to a delimited text file, a new workbook opened on the desktop,
// or the clipboard. Every column but the last two is written, so the grid's Status
// and Fail Reason never are. Open(rows, owner) is the whole of what a caller does.
// "Close" hides the window, which keeps its settings; the title bar's close button
// discards them and lets the recordset go.
class frmExportData : public QDialog {
    Q_OBJECT
public:
    explicit frmExportData(QWidget* parent = nullptr);

    // Hands the rows to the one window and shows it modally in front of `owner`.
    static void Open(std::shared_ptr<Recordset> rows, QWidget* owner = nullptr);

    // The rows to export; the export moves their current row.
    std::shared_ptr<Recordset> sqldynaset;

    // True while an Export press runs.
    bool running() const { return m_running; }

    QGroupBox* frmOption;
    QLabel* Label1;
    QLineEdit* txtFile;
    QPushButton* cmdFile;
    QCheckBox* chkMem;
    QCheckBox* chkExcel;
    QCheckBox* chkHeader;
    QLabel* Label2;
    QComboBox* CombSep;
    QLabel* lbStatus;
    QPushButton* Command1;
    QPushButton* cmdCancel;
    QPushButton* cmdExport;

public slots:
    void chkExcel_Click();
    void chkMem_Click();
    void cmdFile_Click();
    void cmdExport_Click();
    void cmdCancel_Click();
    void Command1_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ExportData();
    void setRunning(bool running);
    void setPathEnabled();

    bool m_abort = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
};
