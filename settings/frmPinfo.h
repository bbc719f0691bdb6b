#pragma once
#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
struct Settings;

// The Options window: it shows the stored settings and edits them. Apply stores
// what it shows; Close shows the stored settings again, dropping any edit.
class frmPinfo : public QDialog {
    Q_OBJECT
public:
    explicit frmPinfo(QWidget* parent = nullptr);

    // The current values of the controls.
    QString smtpServer() const;
    bool loginRequired() const;
    QString username() const;
    QString password() const;
    // Why the stored password could not be read, while the password box holds
    // nothing typed since; "" otherwise. Asks the keyring once more first.
    QString passwordReadFailure();
    QString operatorEmail() const;
    bool logOutgoing() const;
    bool validateEmail() const;
    // The un-subscribed addresses, every line ending in CR LF as the box holds them.
    QString unsubscribedText() const;

    // The controls.
    QFrame* Shape1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lbJob = nullptr;
    QTabWidget* TabStrip1 = nullptr;  // switches its two pages itself
    QFrame* Frame1 = nullptr;
    QFrame* Frame2 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* txtOperator = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtSMTP = nullptr;
    QCheckBox* chkLogin = nullptr;
    QLabel* lbLogin = nullptr;
    QLabel* lbUsername = nullptr;
    QLineEdit* txtUsername = nullptr;
    QLabel* lbPassword = nullptr;
    QLineEdit* txtPassword = nullptr;
    QCheckBox* chkLog = nullptr;
    QCheckBox* chkValidEmail = nullptr;
    QPlainTextEdit* txtUList = nullptr;
    QLabel* lbUList = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* Command1 = nullptr;

public slots:
    void chkLogin_Click();
    void Command1_Click();
    void cmdClose_Click();
    void txtPassword_GotFocus();
    // False when the user was told the password is incorrect.
    bool txtPassword_Validate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    QWidget* buildHeader();
    void buildGeneralPage();
    void buildUnsubscribedPage();
    void setTabOrder();
    void LoadOptions();
    void showSettings(const Settings& settings);
    // The settings as the controls hold them now.
    Settings edited() const;
    void setLogonControlsEnabled(bool enabled);
    void setUListText(const QString& text);
    bool confirmPendingPassword();
    void readPassword();
    void showPasswordFailure();

    QString OldPassword;
    QString m_passwordFailure;  // the last keyring read failed, and why
    bool m_keyringBusy = false;  // waiting for the keyring (the window stays live)
    bool m_validating = false;
    bool m_validationPending = false;
    bool m_placed = false;
};
