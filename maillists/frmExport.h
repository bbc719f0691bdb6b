#pragma once
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Export Maillist": writes the recipients of one maillist (all, those not failed, or
// the failed ones) to a delimited text file or a new workbook opened on the desktop.
// Open(listid, name) is the whole of what a caller does. Export hides the window,
// which keeps its settings for the next opening; the title bar's close button
// discards them.
class frmExport : public QDialog {
    Q_OBJECT
public:
    explicit frmExport(QWidget* parent = nullptr);

    // Prepares the one window for a list and shows it modally in front of `owner`.
    static void Open(qint32 listid, const QString& listname, QWidget* owner = nullptr);

    // Empties the path and names the list in the frame; nothing else is reset.
    void SetAttribute(qint32 mListid, const QString& lname);

    qint32 listId() const { return m_listid; }
    // True while an Export press runs.
    bool running() const { return m_running; }

    QGroupBox* Frame1;
    QLabel* Label1;
    QLineEdit* txtFile;
    QPushButton* cmdFile;
    QLabel* Label2;
    QComboBox* CombSep;
    QCheckBox* chkExcel;
    QLabel* Label3;
    QRadioButton* OptionAll;
    QRadioButton* OptionSucc;
    QRadioButton* OptionFail;
    QLabel* lbStatus;
    QPushButton* Command1;
    QPushButton* cmdExport;

public slots:
    void chkExcel_Click();
    void cmdFile_Click();
    void cmdExport_Click();
    void Command1_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ExportList();
    void setRunning(bool running);

    qint32 m_listid = 0;
    bool m_abort = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
};
