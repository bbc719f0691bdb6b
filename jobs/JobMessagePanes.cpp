/*
 * Builds two panes for one message, a General pane with its body and a Details pane with its
 * fields, and fills them from a MailFields. show sets the fields, then sends the body to the
 * browser for HTML or to the plain text box otherwise. The Details copy of the body waits in
 * m_pendingContent until detailsShown puts it in place, so the owner has to call that when the
 * pane comes up. clear drops the waiting copy together with what is shown.
 */
#include "jobs/JobMessagePanes.h"

#include "common/AppError.h"
#include "common/ErrorText.h"
#include "common/ProgramFolder.h"
#include "widgets/PageBrowser.h"
#include "widgets/ThemeIcon.h"

#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QUrl>

namespace {
QLineEdit* lockedBox(QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    return box;
}
}

JobMessagePanes::JobMessagePanes(QObject* parent)
    : QObject(parent)
{
    buildGeneralPane();
    buildDetailsPane();
}

void JobMessagePanes::buildGeneralPane()
{
    // Made without a parent: this object is no widget and cannot be one, so whoever places the
    // frame has to give it one.
    fmBody = new QFrame;
    fmBody->setObjectName(QStringLiteral("fmBody"));
    auto* grid = new QGridLayout(fmBody);
    grid->setContentsMargins(7, 7, 7, 7);
    txtSource = new QPlainTextEdit(fmBody);
    txtSource->setReadOnly(true);
    txtSource->setVisible(false);
    // A link clicked in a message does not put another page in the message's place.
    WebBrowser1 = new PageBrowser(fmBody);
    // Both take the same place; the message's format decides which one shows.
    grid->addWidget(txtSource, 0, 0);
    grid->addWidget(WebBrowser1, 0, 0);
}

void JobMessagePanes::buildDetailsPane()
{
    FrameHeader = new QFrame;
    FrameHeader->setObjectName(QStringLiteral("FrameHeader"));
    auto* grid = new QGridLayout(FrameHeader);
    grid->setContentsMargins(7, 7, 7, 7);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // The caption sits at the given column and its box right after it. Subject, at column 0 with a
    // span of 3, has its box in columns 1 to 3; Sender Email, at column 2 with a span of 1, has it
    // in column 3.
    const auto labelled = [this, grid](const QString& caption, int row, int column, int span) {
        QLineEdit* box = lockedBox(FrameHeader);
        auto* label = new QLabel(caption, FrameHeader);
        label->setBuddy(box);
        grid->addWidget(label, row, column);
        grid->addWidget(box, row, column + 1, 1, span);
        return box;
    };
    // Made before the boxes, the button comes first in the pane's tab order.
    cmdEditMail = new QToolButton(FrameHeader);
    cmdEditMail->setObjectName(QStringLiteral("cmdEditMail"));
    cmdEditMail->setIcon(themeIcon(QStringLiteral("accessories-text-editor"), QStyle::SP_FileDialogDetailedView));
    cmdEditMail->setToolTip(QStringLiteral("Edit Email"));
    cmdEditMail->setAccessibleName(QStringLiteral("Edit Email"));
    cmdEditMail->setAutoRaise(true);
    cmdEditMail->setFocusPolicy(Qt::StrongFocus);
    // show and clear leave this state alone, so enabling the button is up to the owner.
    cmdEditMail->setEnabled(false);
    grid->addWidget(cmdEditMail, 0, 4);
    txtmmSubject = labelled(QStringLiteral("Subject :"), 0, 0, 3);
    txtmSenderName = labelled(QStringLiteral("Sender Name :"), 1, 0, 1);
    txtmSendermail = labelled(QStringLiteral("Sender Email :"), 1, 2, 1);
    txtmReplymail = labelled(QStringLiteral("Reply Email :"), 2, 0, 1);
    txtmFormat = labelled(QStringLiteral("Format :"), 2, 2, 1);
    txtAllAttach = labelled(QStringLiteral("Attachment :"), 3, 0, 3);
    // The attachment paths one by one, held out of sight.
    txtmAtt01 = lockedBox(FrameHeader);
    txtmAtt02 = lockedBox(FrameHeader);
    txtmAtt03 = lockedBox(FrameHeader);
    for (QLineEdit* box : {txtmAtt01, txtmAtt02, txtmAtt03})
        box->setVisible(false);
    txtContent = new QPlainTextEdit(FrameHeader);
    txtContent->setReadOnly(true);
    grid->addWidget(txtContent, 4, 0, 1, 4);
    grid->setRowStretch(4, 1);
    // The two box columns share the spare width; the caption columns keep their own size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

void JobMessagePanes::show(const MailFields& message, bool detailsOnScreen)
{
    txtmmSubject->setText(message.subject);
    txtmSenderName->setText(message.sendername);
    txtmSendermail->setText(message.senderemail);
    txtmReplymail->setText(message.replyemail);
    txtmFormat->setText(message.format);
    txtmAtt01->setText(message.attach01);
    txtmAtt02->setText(message.attach02);
    txtmAtt03->setText(message.attach03);
    QString all;
    // With the paths a.txt, an empty one and c.txt the text becomes "a.txt;c.txt;", the last
    // semicolon included.
    for (const QString* path : {&message.attach01, &message.attach02, &message.attach03})
        if (!path->isEmpty())
            all += *path + QLatin1Char(';');
    txtAllAttach->setText(all);

    // The comparison is exact: "html" or an empty format goes to the plain text box.
    if (message.format == QLatin1String("HTML")) {
        const QString path = ProgramFolder::file(QStringLiteral("mview.htm"));
        QFile file(path);
        if (!ProgramFolder::openPrivate(file, QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write((message.source + QStringLiteral("\r\n")).toUtf8()) < 0)
            throw AppError(ErrorNumber::FileAccess, QStringLiteral("Show_Msg"),
                           QStringLiteral("Path/File access error: ") + path);
        // Closing writes out what QFile still buffers before the browser is given the file's URL.
        file.close();
        WebBrowser1->setVisible(true);
        txtSource->setVisible(false);
        // A long page takes the text engine seconds: it is built off the window's
        // thread, and the pane stays empty until it is there.
        WebBrowser1->showPage(message.source, QUrl::fromLocalFile(path));
    } else {
        WebBrowser1->clearPage();
        WebBrowser1->setVisible(false);
        txtSource->setVisible(true);
        txtSource->setPlainText(message.source);
    }
    // The Details pane's copy of a long body costs a click tens of milliseconds:
    // it is filled when the pane is shown.
    txtContent->clear();
    m_pendingContent = message.source;
    // The flag has to be set before detailsShown is called, which returns at once without it.
    m_contentPending = true;
    if (detailsOnScreen)
        detailsShown();
}

void JobMessagePanes::detailsShown()
{
    if (!m_contentPending)
        return;
    // The flag, not the text, tells whether filling is due, so an empty body counts too and a
    // second call does nothing.
    m_contentPending = false;
    txtContent->setPlainText(m_pendingContent);
    m_pendingContent.clear();
}

void JobMessagePanes::clear()
{
    for (QLineEdit* box : {txtmmSubject, txtmSenderName, txtmSendermail, txtmReplymail, txtmFormat, txtmAtt01,
                           txtmAtt02, txtmAtt03, txtAllAttach})
        box->clear();
    WebBrowser1->clearPage();
    WebBrowser1->setVisible(false);
    txtSource->setVisible(true);
    txtSource->clear();
    txtContent->clear();
    m_pendingContent.clear();
    // With the flag left set, a later detailsShown would take the cleared message for one still to
    // be filled in.
    m_contentPending = false;
}

void JobMessagePanes::showHelpPage()
{
    // The help page takes the message's place in the General pane; the Details fields stay as they
    // are.
    txtSource->setVisible(false);
    WebBrowser1->setVisible(true);
    WebBrowser1->setSource(QUrl::fromLocalFile(ProgramFolder::file(QStringLiteral("help/help.htm"))));
}
