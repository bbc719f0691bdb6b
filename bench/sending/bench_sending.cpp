// Runs a job of 2,000 recipients through the job runner against postfix's
// smtp-sink and, in the same run, sends the same 2,000 messages through the
// mail component alone. Prints both times, the pass's time less its one-second
// reconnection waits, their ratio, and the memory before, during and after the pass.
//
//     bench_sending [recipients]      (default 2000; smtp-sink at /usr/sbin/smtp-sink)
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/ProgramFolder.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "jobs/JobRunner.h"
#include "jobs/JobRunnerHost.h"
#include "common/Personalize.h"
#include "sendmail/SendMail.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

long statusKilobytes(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
long rssKb() { return statusKilobytes("VmRSS:"); }
long peakKb() { return statusKilobytes("VmHWM:"); }

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool waitForListening(quint16 port)
{
    for (int i = 0; i < 200; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100))
            return true;
        QThread::msleep(25);
    }
    return false;
}

const QString kBody = QStringLiteral(
    "<html><body><p>Dear %%TITLE%% %%FIRSTNAME%% %%LASTNAME%%,</p>"
    "<p>This is the June newsletter of %%COMPANY%%, sent to %%EMAIL%% on %%SEND_DATE%%.</p>%1"
    "<p>Regards, the Pelicanpost team</p></body></html>");

// Boxes answered at once, so the run never waits for a user.
class SilentUi : public Ui {
public:
    QStringList texts;

protected:
    Answer showMessageBox(const MessageBox& box) override
    {
        texts << box.text;
        return box.buttons == YesNo ? AnswerNo : AnswerOk;
    }
    std::optional<QString> showInputBox(const InputBox&) override { return std::nullopt; }
    QString showFileDialog(const FileDialog&) override { return QString(); }
    void doBeep() override {}
    bool doOpen(const QUrl&) override { return false; }
    void doSetBusy(bool) override {}
};

// The main window as far as the runner needs it, without a window.
class BenchHost : public JobRunnerHost {
public:
    explicit BenchHost(qint64 jobid) : m_mail(std::make_unique<SendMail>())
    {
        Connection c(ConnStr::sysFile());
        auto rs = c.select(QStringLiteral("select mjob.*, mlist.listname, mmsg.subject from mjob "
                                          "join mlist on mlist.listid = mjob.listid "
                                          "join mmsg on mmsg.msgid = mjob.msgid where jobid = ?"),
                           {jobid});
        m_row.text = NullToStr(rs->value(QStringLiteral("jobname")));
        m_row.sub(JobRow::JobId) = NullToStr(rs->value(QStringLiteral("jobid")));
        m_row.sub(JobRow::MaillistName) = NullToStr(rs->value(QStringLiteral("listname")));
        m_row.sub(JobRow::MaillistId) = NullToStr(rs->value(QStringLiteral("listid")));
        m_row.sub(JobRow::Subject) = NullToStr(rs->value(QStringLiteral("subject")));
        m_row.sub(JobRow::EmailId) = NullToStr(rs->value(QStringLiteral("msgid")));
        m_row.sub(JobRow::LastSentId) = NullToStr(rs->value(QStringLiteral("last_mid")));
        Show_Msg(m_row.sub(JobRow::EmailId).toLongLong());
    }

    RunSettings settings;
    std::function<void(int sent)> onSent;
    SendMail& mail() { return *m_mail; }
    QString progressWord() const { return m_row.sub(JobRow::Progress); }

    bool hasJobRows() const override { return true; }
    std::optional<JobRow> selectedJobRow() const override { return m_row; }
    void showJobRow(const JobRow& row) override { m_row = row; }
    void markJobRow(qint64) override {}
    void lvTask_Click() override {}
    void SetRunningState() override {}
    void SetIdleState() override {}
    bool UpdateJobRow(const JobRow& row) override
    {
        Connection c(ConnStr::sysFile());
        c.execute(QStringLiteral("update mjob set last_mid = ?, start_time = ?, end_time = ?, progress = ?, "
                                 "total = ?, success = ?, failure = ?, unsent = ? where jobid = ?"),
                  {row.sub(JobRow::LastSentId), row.sub(JobRow::Start), row.sub(JobRow::End), row.sub(JobRow::Progress),
                   row.sub(JobRow::Total), row.sub(JobRow::Success), row.sub(JobRow::Failed), row.sub(JobRow::Unsent),
                   row.sub(JobRow::JobId)});
        return true;
    }
    bool StopFlag() const override { return false; }
    void clearStopFlag() override {}
    RunSettings readSettings() override { return settings; }
    void ShowOptions() override {}
    MessagePane messagePane() const override { return m_pane; }
    QString strSource() const override { return m_source; }
    void Show_Msg(qint64 msgid) override
    {
        Connection c(ConnStr::sysFile());
        auto rs = c.select(QStringLiteral("select * from mmsg where msgid=?"), {msgid});
        m_pane.msgid = msgid;
        m_pane.txtmmSubject = NullToStr(rs->value(QStringLiteral("subject")));
        m_pane.txtmSenderName = NullToStr(rs->value(QStringLiteral("sendername")));
        m_pane.txtmSendermail = NullToStr(rs->value(QStringLiteral("senderemail")));
        m_pane.txtmFormat = NullToStr(rs->value(QStringLiteral("format")));
        m_source = NullToStr(rs->value(QStringLiteral("source")));
    }
    void setPanelText(int panel, const QString& text) override
    {
        m_panels[static_cast<std::size_t>(panel)] = text;
        if (panel == 5 && onSent)
            onSent(text.mid(5).toInt());
    }
    void showMailStatus(const QString& text) override { m_status = text; }
    void setProgressValue(int percent) override { m_progress = percent; }
    SendMail* poSendMail() override { return m_mail.get(); }

private:
    std::unique_ptr<SendMail> m_mail;
    JobRow m_row;
    MessagePane m_pane;
    QString m_source;
    std::array<QString, 8> m_panels;
    QString m_status;
    int m_progress = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SilentUi silent;
    setUi(&silent);
    const int recipients = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;

    // A program folder of our own, from the build's installed databases.
    QTemporaryDir dir;
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../../program");
    for (const QString& name : {QStringLiteral("sys.mdb"), QStringLiteral("mtemplate.mdb")}) {
        if (!QFile::copy(installed + QLatin1Char('/') + name, dir.filePath(name))) {
            std::fprintf(stderr, "cannot copy %s from %s\n", qPrintable(name), qPrintable(installed));
            return 1;
        }
    }
    ProgramFolder::setPath(dir.path());
    QDir().mkpath(dir.filePath(QStringLiteral("data")));

    qint64 listid = 0;
    qint64 jobid = 0;
    QString padding;
    for (int i = 0; i < 12; ++i)
        padding += QStringLiteral("<p>Paragraph %1 of the news, long enough to look like a real newsletter body "
                                  "with a few sentences in it.</p>")
                       .arg(i + 1);
    const QString body = kBody.arg(padding);
    {
        Connection sys(ConnStr::sysFile());
        sys.execute(QStringLiteral("insert into mlist (listname, listtype) values ('Bench', 'Client')"));
        listid = sys.lastInsertId();
        QFile::copy(dir.filePath(QStringLiteral("mtemplate.mdb")), ConnStr::listDatabasePath(listid));
        sys.execute(QStringLiteral("insert into mmsg (subject, sendername, senderemail, replyemail, format, attach01, "
                                   "attach02, attach03, source) values ('June news', 'Pelicanpost', "
                                   "'news@example.test', '', 'HTML', '', '', '', ?)"),
                    {body});
        const qint64 msgid = sys.lastInsertId();
        sys.execute(QStringLiteral("insert into mjob (jobname, listid, msgid) values ('Bench', ?, ?)"), {listid, msgid});
        jobid = sys.lastInsertId();

        Connection list(ConnStr::listFile(listid));
        Transaction t(list);
        for (int i = 1; i <= recipients; ++i)
            list.execute(QStringLiteral("insert into email (email, fname, lname, title, company) values (?, ?, ?, ?, ?)"),
                         {QStringLiteral("reader%1@example.test").arg(i), QStringLiteral("First%1").arg(i),
                          QStringLiteral("Last%1").arg(i), QStringLiteral("Ms"), QStringLiteral("Example Ltd")});
        t.commit();
    }

    // smtp-sink drops its privileges when started as root.
    const quint16 port = freePort();
    QStringList sinkArgs;
    if (geteuid() == 0)
        sinkArgs << QStringLiteral("-u") << QStringLiteral("nobody");
    sinkArgs << QStringLiteral("127.0.0.1:%1").arg(port) << QStringLiteral("256");
    QProcess sink;
    sink.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sink.start(QStringLiteral("/usr/sbin/smtp-sink"), sinkArgs);
    if (!sink.waitForStarted(5000) || !waitForListening(port)) {
        std::fprintf(stderr, "smtp-sink did not start\n");
        return 1;
    }
    const QString server = QStringLiteral("127.0.0.1:%1").arg(port);

    BenchHost host(jobid);
    host.settings.txtSMTP = server;
    host.settings.txtUList = QStringLiteral("someone@elsewhere.test\r\nanother@elsewhere.test");

    // The same messages, personalised beforehand, for the component alone.
    QStringList to;
    QStringList bodies;
    {
        Connection list(ConnStr::listFile(listid));
        auto rs = list.select(QStringLiteral("select * from email order by mid"));
        const Personalize::TokenFlags flags = Personalize::ScanTokens(body);
        const QString today = Personalize::sendDateText(QDate::currentDate());
        for (rs->MoveFirst(); !rs->eof(); rs->MoveNext()) {
            Personalize::Recipient r;
            r.email = NullToStr(rs->value(QStringLiteral("email")));
            r.fname = NullToStr(rs->value(QStringLiteral("fname")));
            r.lname = NullToStr(rs->value(QStringLiteral("lname")));
            r.title = NullToStr(rs->value(QStringLiteral("title")));
            r.company = NullToStr(rs->value(QStringLiteral("company")));
            to << r.email;
            bodies << Personalize::apply(body, flags, r, today);
        }
    }
    SendMail& mail = host.mail();
    mail.ServerName = server;
    mail.FromAddress = QStringLiteral("news@example.test");
    mail.FromName = QStringLiteral("Pelicanpost");
    mail.HtmlFormat = true;
    int failures = 0;
    const auto counter = QObject::connect(&mail, &SendMail::SendFailed, [&failures] { ++failures; });
    const auto sendAlone = [&](int count) {
        mail.OpenSession();
        for (int i = 0; i < count; ++i) {
            mail.ToAddress = to[i];
            mail.SubjectText = QStringLiteral("June news");
            mail.BodyText = bodies[i];
            mail.SendMessage();
        }
        mail.EndSession();
    };
    sendAlone(qMin(20, recipients));  // warm-up
    // The fastest of three, so a busy moment of the machine does not flatter the ratio.
    QElapsedTimer clock;
    qint64 aloneMs = -1;
    QStringList aloneRuns;
    for (int run = 0; run < 3; ++run) {
        clock.start();
        sendAlone(recipients);
        const qint64 ms = clock.elapsed();
        aloneRuns << QString::number(ms);
        if (aloneMs < 0 || ms < aloneMs)
            aloneMs = ms;
    }
    QObject::disconnect(counter);
    if (failures != 0) {
        std::fprintf(stderr, "the component alone failed %d messages\n", failures);
        return 1;
    }

    long rssAtStart = 0;
    long rssEarly = 0;
    long rssMiddle = 0;
    long rssLate = 0;
    host.onSent = [&](int sent) {
        if (sent == qMax(1, recipients / 20))
            rssEarly = rssKb();
        else if (sent == recipients / 2)
            rssMiddle = rssKb();
        else if (sent == recipients)
            rssLate = rssKb();
    };
    const long peakBefore = peakKb();
    rssAtStart = rssKb();
    JobRunner runner(host);
    clock.restart();
    runner.RunJob(false, 0);
    const qint64 passMs = clock.elapsed();
    const long peakAfter = peakKb();
    const long rssAfter = rssKb();

    const qint64 sent = Connection(ConnStr::listFile(listid))
                            .scalar(QStringLiteral("select count(*) from email where status='S'"))
                            .toLongLong();
    sink.terminate();
    sink.waitForFinished(3000);
    setUi(nullptr);
    if (sent != recipients || host.progressWord() != QLatin1String("Complete") || silent.texts.size() != 1) {
        std::fprintf(stderr, "the pass sent %lld of %d (%s)\n", sent, recipients, qPrintable(host.progressWord()));
        return 1;
    }

    const int waits = recipients / 50;
    const qint64 workMs = passMs - waits * 1000LL;
    std::printf("recipients:                      %d\n", recipients);
    std::printf("component alone (best of %s ms): %lld ms (%.2f ms a message)\n", qPrintable(aloneRuns.join(QStringLiteral(", "))),
                aloneMs, double(aloneMs) / recipients);
    std::printf("job pass:                        %lld ms, of which %d one-second reconnection waits\n", passMs, waits);
    std::printf("job pass less its waits:         %lld ms (%.2f ms a message)\n", workMs, double(workMs) / recipients);
    std::printf("ratio pass / component alone:    %.2f (target at most 2)\n", double(workMs) / double(aloneMs));
    std::printf("peak RSS before / after pass:    %ld kB / %ld kB\n", peakBefore, peakAfter);
    std::printf("RSS at start, %d, %d, %d sent, after: %ld, %ld, %ld, %ld, %ld kB\n", qMax(1, recipients / 20),
                recipients / 2, recipients, rssAtStart, rssEarly, rssMiddle, rssLate, rssAfter);
    return 0;
}
