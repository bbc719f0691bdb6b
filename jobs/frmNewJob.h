#pragma once
#include "widgets/LockableComboBox.h"

#include <QDialog>
#include <QList>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QPushButton;

// One entry of the job editor's selectors: "<id>-<name>" carrying the id.
struct JobSelectorEntry {
    qint64 id = 0;
    QString text;
};

// What the job editor offers to pick from, apart from the window.
namespace JobEditorData {
// Every maillist ("listid-listname") and every message ("msgid-subject"), by id.
QList<JobSelectorEntry> maillistEntries(const QString& connStr);
QList<JobSelectorEntry> messageEntries(const QString& connStr);
}

// The job editor: creates a job (name, maillist, message) or renames one.
class frmNewJob : public QDialog {
    Q_OBJECT
public:
    explicit frmNewJob(QWidget* parent = nullptr);

    // 1 after a successful Create or Save, 0 otherwise.
    qint16 rtn = 0;
    // The job being edited; 0 when creating.
    qint32 jobid = 0;
    bool isEdit = false;

    void SetAttribute(bool pisEdit, qint32 pJobid, const QString& pmlist, const QString& pmmsg);
    // Both (re)fill their selector and select its placeholder; false when the
    // database could not be read (already reported, the selector left as it was).
    bool InitMlistList();
    bool InitMmsgList();

    QLabel* Image1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLineEdit* txtJobName = nullptr;
    QGroupBox* Frame3 = nullptr;
    LockableComboBox* combMlist = nullptr;
    QToolButton* cmdList = nullptr;
    QGroupBox* Frame4 = nullptr;
    LockableComboBox* combMmsg = nullptr;
    QToolButton* cmdMail = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

public slots:
    void combMlist_Click();
    void combMmsg_Click();
    void cmdList_Click();
    void cmdMail_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    void InsertJob();
    void UpdateJob();
    static void fillSelector(QComboBox* box, const QString& placeholder, const QList<JobSelectorEntry>& entries);
    static void showEntry(LockableComboBox* box, const QString& text);

    bool m_centred = false;
};
