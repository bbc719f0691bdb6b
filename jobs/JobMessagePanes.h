#pragma once
#include "messages/MailStore.h"

#include <QObject>

class PageBrowser;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// The main window's "General" and "Details" panes: a message's body, as text or as
// its page, and its header boxes. They show the message they are given and hold
// nothing of it but what they show.
class JobMessagePanes : public QObject {
    Q_OBJECT
public:
    explicit JobMessagePanes(QObject* parent = nullptr);

    // Shows the message; an HTML body is written to mview.htm first and its page built
    // off the window's thread. `detailsShown`: the Details pane is on screen, so its
    // copy of the body is filled now rather than when it shows. Throws AppError when
    // mview.htm cannot be written (the header boxes already show the message).
    void show(const MailFields& message, bool detailsShown);
    // Every box and the body empty.
    void clear();
    // The local help page in the General pane.
    void showHelpPage();
    // The Details pane is shown: its copy of a long body is filled now, once.
    void detailsShown();

    QFrame* fmBody = nullptr;
    QPlainTextEdit* txtSource = nullptr;
    PageBrowser* WebBrowser1 = nullptr;

    QFrame* FrameHeader = nullptr;
    QLineEdit* txtmmSubject = nullptr;
    QLineEdit* txtmSenderName = nullptr;
    QLineEdit* txtmSendermail = nullptr;
    QLineEdit* txtmReplymail = nullptr;
    QLineEdit* txtmFormat = nullptr;
    QLineEdit* txtmAtt01 = nullptr;
    QLineEdit* txtmAtt02 = nullptr;
    QLineEdit* txtmAtt03 = nullptr;
    QLineEdit* txtAllAttach = nullptr;
    QPlainTextEdit* txtContent = nullptr;
    QToolButton* cmdEditMail = nullptr;

private:
    void buildGeneralPane();
    void buildDetailsPane();

    // The body the Details pane gets when it shows; empty once it has it.
    QString m_pendingContent;
    bool m_contentPending = false;
};
