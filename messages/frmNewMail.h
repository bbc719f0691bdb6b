#pragma once
#include "common/Personalize.h"
#include <QDialog>
#include <QString>

#include "messages/UndoRing.h"
#include "widgets/PageBrowser.h"

class BodyLineEnds;
class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabBar;
class QToolBar;
struct MailFields;

// The message editor: a new message or a stored row of mmsg, its header, attachments,
// body and the preview of an HTML body. Callers set rtn = 0, prepare it (ResetFields,
// SetAttribute, Get_Msg), show it modally and read rtn (1 = stored) and msgid.
// Save and Cancel hide it, so it keeps its state for the next use.
class frmNewMail : public QDialog {
    Q_OBJECT
public:
    explicit frmNewMail(QWidget* parent = nullptr);
    ~frmNewMail() override;

    qint32 msgid = 0;
    qint16 rtn = 0;
    QString tmpSource;
    bool isEdit = false;

    void ResetFields();
    void LoadFonts();
    void Get_Msg(qint32 pmsgid);
    void SetAttribute(bool pisEdit);
    void GetCurrentLine();
    // Step back or forward through the undo ring and put that body into the box.
    void Undo();
    void Redo();
    const UndoRing& undoRing() const { return m_ring; }
    // True while Undo or Redo writes the box, so that the write is not recorded.
    bool bRestoring = false;

    // Writes the body to tmpSource and shows it in the browser; throws AppError.
    void RefreshPreview();

    // The eight Insert routines put their token at the caret.
    void InsertSendDate();
    void InsertEmail();
    void InsertFirstname();
    void InsertLastname();
    void InsertTitle();
    void InsertContact();
    void InsertCompany();
    void InsertMemo();

    // The body in its stored form (lines end in CR LF), and setting it.
    QString body() const;
    void setBody(const QString& text);

    QGroupBox* Frame1 = nullptr;
    QLabel* lbSendername = nullptr;
    QLabel* lbSendermail = nullptr;
    QLabel* lbReplymail = nullptr;
    QLabel* lbSubject = nullptr;
    QLabel* lbFormat = nullptr;
    QLineEdit* txtSendername = nullptr;
    QLineEdit* txtSendermail = nullptr;
    QLineEdit* txtReplymail = nullptr;
    QLineEdit* txtSubject = nullptr;
    QComboBox* combFormat = nullptr;

    QTabBar* TabStrip1 = nullptr;
    QFrame* fmSource = nullptr;
    QFrame* fmPreview = nullptr;
    QFrame* fmAttachment = nullptr;

    QToolBar* Toolbar2 = nullptr;
    QComboBox* cbFonts = nullptr;
    QComboBox* cbFontSize = nullptr;
    QPlainTextEdit* txtSource = nullptr;
    QPushButton* cmdOpen = nullptr;
    QPushButton* cmdWeb = nullptr;

    PageBrowser* WebBrowser1 = nullptr;

    QLabel* lbAtt01 = nullptr;
    QLabel* lbAtt02 = nullptr;
    QLabel* lbAtt03 = nullptr;
    QLineEdit* txtAtt01 = nullptr;
    QLineEdit* txtAtt02 = nullptr;
    QLineEdit* txtAtt03 = nullptr;
    QPushButton* cmdAtt01 = nullptr;
    QPushButton* cmdAtt02 = nullptr;
    QPushButton* cmdAtt03 = nullptr;

    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

    QStatusBar* StatusBar1 = nullptr;
    // Line status, then the Caps Lock, Num Lock and Insert indicators.
    QLabel* StatusPanel[5] = {};

    // The window's height (inside its frame) below which the body's page stops shrinking.
    static constexpr int kMinimumHeight = 370;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdAtt01_Click();
    void cmdAtt02_Click();
    void cmdAtt03_Click();
    void cmdOpen_Click();
    void cmdWeb_Click();
    void TabStrip1_Click();
    void combFormat_Validate();
    void cbFonts_Click();
    void cbFontSize_Click();
    void Toolbar2_ButtonClick(QAction* button);
    void Toolbar2_ButtonMenuClick(QAction* item);
    void txtSource_Change();
    void txtSource_ContextMenu(const QPoint& position);

public:
    // The body box's context menu: the box's own, with the ring's Undo and Redo.
    QMenu* createBodyMenu(const QPoint& position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    BodyLineEnds* m_lineEnds = nullptr;
    // The page written to tmpSource, due in the preview when its tab shows.
    QString m_previewPage;
    bool m_previewPending = false;
    UndoRing m_ring;
    bool m_settingBody = false;

    void buildHeader();
    void buildPages();
    void buildToolbar();
    void buildStatusBar();
    MailFields fields() const;
    void InsertMsg();
    void insertToken(Personalize::Token token);
    void UpdateMsg();
    void pickAttachment(int slot, QLineEdit* box);
    void showPreview();
    void restore(const UndoRing::Snapshot& snapshot);
    void showAttachmentImage();
    void showKeyStates(quint32 nativeModifiers);
    void showInsertState();
    void cutSelection();
    void copySelection();
    void pasteClipboard();
};
