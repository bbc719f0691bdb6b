#include "jobs/SendOne.h"

#include "common/AppError.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/ErrorText.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "jobs/JobRunnerHost.h"
#include "sendmail/SendMail.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>

namespace {
const QString kSource = QStringLiteral("SendOne");
constexpr long kInvalidUseOfNull = 94;
constexpr long kNoComponent = 91;
constexpr qsizetype kFailureTextLength = 124;

QString lineEndsToBlanks(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString fieldText(const Recordset& rs, const QString& name)
{
    return NullToStr(rs.value(name));
}
}

UnsubscribedList::UnsubscribedList(const QString& text)
{
    // CR LF ends a line; a lone LF too, as the text boxes give it.
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    m_lines.reserve(lines.size());
    for (const QString& line : lines)
        m_lines.insert(line.toUpper());
}

bool UnsubscribedList::contains(const QString& address) const
{
    return m_lines.contains(Trim(address).toUpper());
}

QString SendFailedText(const QString& explanation)
{
    return lineEndsToBlanks(ErrorText::failure(explanation, kFailureTextLength));
}

QString ErrorRemark(const QString& description)
{
    return lineEndsToBlanks(description);
}

bool SendOne(const QPointer<SendMail>& mail, const Recordset& rs, const QString& strSource, const PassMessage& pass,
             QString& LastStatus, QString& LastError)
{
    try {
        QString MailBody = strSource;
        const QVariant email = rs.value(QStringLiteral("email"));
        Personalize::Recipient recipient;
        recipient.email = NullToStr(email);
        recipient.fname = fieldText(rs, QStringLiteral("fname"));
        recipient.lname = fieldText(rs, QStringLiteral("lname"));
        recipient.title = fieldText(rs, QStringLiteral("title"));
        recipient.contact = fieldText(rs, QStringLiteral("contact"));
        recipient.company = fieldText(rs, QStringLiteral("company"));
        recipient.memo = fieldText(rs, QStringLiteral("memo"));

        const bool noAddress = email.isNull();
        if (noAddress && pass.TokenFlags[Personalize::Email])
            throw AppError(kInvalidUseOfNull, kSource, QStringLiteral("The recipient's email has no value."));
        const QString sendDate =
            pass.TokenFlags[Personalize::SendDate] ? Personalize::sendDateText(QDate::currentDate()) : QString();
        MailBody = Personalize::apply(MailBody, pass.TokenFlags, recipient, sendDate);

        if (pass.UnsubList.contains(recipient.email)) {
            LastError = QStringLiteral("Un-subscribed Email");
            return false;
        }
        if (noAddress)
            throw AppError(kInvalidUseOfNull, kSource, QStringLiteral("The recipient's email has no value."));
        if (!mail)
            throw AppError(kNoComponent, kSource, QStringLiteral("The mail component is not available."));

        LastStatus = QStringLiteral("S");
        mail->ToAddress = recipient.email;
        mail->SubjectText = pass.MailSubject;
        mail->BodyText = MailBody;
        mail->SendMessage();
        if (!mail)
            throw AppError(kNoComponent, kSource,
                           QStringLiteral("The mail component was closed before the message was confirmed."));
        // The user's Pause and the search bar are handled here.
        QCoreApplication::processEvents();
        return LastStatus == QLatin1String("S");
    } catch (const AppError& e) {
        LastError = ErrorRemark(e.description());
        return false;
    }
}

void SetMailStatus(Connection& list, qint64 mid, const QString& status, const QString& remark)
{
    list.checkNotMoved();
    // An empty remark is stored as an empty text, never as no value.
    list.execute(QStringLiteral("update email set status=?, remark=? where mid=?"),
              {status, remark.isNull() ? QStringLiteral("") : remark, mid});
}

bool CheckAttachments(const MessagePane& pane)
{
    for (const QString* path : {&pane.txtmAtt01, &pane.txtmAtt02, &pane.txtmAtt03}) {
        if (path->isEmpty())
            continue;
        if (!QFileInfo(*path).isFile()) {
            ui().msgBox(QStringLiteral("Attachment not found : ") + *path + QStringLiteral(" !"));
            return false;
        }
    }
    return true;
}

QString AttachPathsOf(const MessagePane& pane)
{
    QStringList paths;
    for (const QString* path : {&pane.txtmAtt01, &pane.txtmAtt02, &pane.txtmAtt03}) {
        if (!path->isEmpty())
            paths.append(*path);
    }
    return paths.join(QLatin1Char(';'));
}
