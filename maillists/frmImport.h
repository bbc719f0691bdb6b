/*
 * Declares the import window. The target list and the results are static, so a caller can read
 * them after the window is gone, while the state of a run belongs to the window object.
 * SetAttribute comes first, then the window is shown.
 */
#pragma once
#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class ImportFormatPicture;

// "Import Maillist": fills one maillist's email table from a delimited text file or
// a workbook. Closing it discards its controls; its members outlive it.
class frmImport : public QDialog {
    Q_OBJECT
public:
    explicit frmImport(QWidget* parent = nullptr);
    ~frmImport() override;

    void SetAttribute(qint32 pListId, const QString& pListname);

    // 0 after SetAttribute, 1 once an Import press has ended, even if it failed or was aborted.
    static inline int rtn = 0;
    static inline qint32 listid = 0;
    static inline QString listName;
    static inline QString listdb;
    static inline qint64 mCount = 0;
    // Set by Abort or by closing during a run; the running import polls it.
    static inline bool isAbort = false;

    QGroupBox* Frame1;
    ImportFormatPicture* Image1;
    QPlainTextEdit* txtLog;
    QLabel* Label3;
    QLineEdit* Text1;
    QPushButton* cmdOpen;
    QLabel* Label1;
    QComboBox* CombSep;
    QPushButton* cmdSample;
    QPushButton* cmdSampleXLS;
    QPushButton* cmdCancel;
    QPushButton* cmdImport;
    QStatusBar* StatusBar1;
    // Total, successes and failures, in this order.
    QLabel* panels[3];

    // True while an Import press runs.
    bool running() const { return m_running; }

public slots:
    void cmdOpen_Click();
    void cmdImport_Click();
    void cmdCancel_Click();
    void cmdSample_Click();
    void cmdSampleXLS_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Observer;
    void ImportText();
    void ImportExcel();
    void UpdateRecCount();
    void showCounts(qint64 success, qint64 fail);
    void summary(qint64 success, qint64 fail);
    void setFrameCaption();

    // Chosen from the file name in cmdOpen_Click; decides which import method runs.
    static inline bool IsExcel = false;
    bool m_running = false;
    // A close was requested during a run and is still to be carried out.
    bool m_closeAfterRun = false;
    // Error text of the current run, kept so that the recount does not show it twice.
    QString m_runError;
};
