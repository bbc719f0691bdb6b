// Runs a job of 2,000 recipients from the real main window (offscreen), with
// the send log on and 10,000 jobs in the list, the running one last, against
// postfix's smtp-sink; in the same run it sends the same 2,000 messages
// through the mail component alone. Prints both times, the pass's time less
// its one-second reconnection waits, their ratio, the longest the window's
// event loop waited during the pass, and the memory before, during and after it.
//
//     bench_sending [recipients] [jobs]   (defaults 2000 and 10000; smtp-sink at /usr/sbin/smtp-sink)
#include "bench/BenchMain.h"
#include "bench/EventLoopWatch.h"
#include "bench/sending/SendingBench.h"
#include "common/Application.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/ProgramFolder.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "jobs/JobList.h"
#include "jobs/JobListView.h"
#include "jobs/Main.h"
#include "common/Personalize.h"
#include "sendmail/SendMail.h"
#include "settings/SetVal.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>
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
using namespace SendingBench;

// The memory resident at the moment of the call, so it can go down again between two samples.
long rssKb()
{
    return statusKilobytes("VmRSS:");
}

// The high-water mark does not sink when memory is freed, so the reading after the pass also
// covers the preparation and the component's own runs.
long peakKb()
{
    return statusKilobytes("VmHWM:");
}

// arg() fills %1 alone: the %%NAME%% tokens have no digit after a percent sign, so they stay in
// the text for Personalize.
const QString kBody = QStringLiteral(
    "<html><body><p>Dear %%TITLE%% %%FIRSTNAME%% %%LASTNAME%%,</p>"
    "<p>This is the June newsletter of %%COMPANY%%, sent to %%EMAIL%% on %%SEND_DATE%%.</p>%1"
    "<p>Regards, the Pelicanpost team</p></body></html>");

}  // namespace

// Builds the databases, starts the sink and stores the settings, times the component alone, and
// only then opens the main window and runs the job. The figures are printed at the very end, once
// the checks have shown that the pass did all its work; a failed check ends with exit code 1 and
// no figures.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings of our own, so the user's are never read or written.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toLocal8Bit());
    QApplication app(argc, argv);
    setApplicationIdentity();
    SilentUi silent;
    // Messages to the user are gathered in silent.texts instead of waiting for an answer; the
    // check after the pass counts them.
    setUi(&silent);
    const int recipients = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const int jobCount = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;

    // A program folder of our own, from the build's installed databases.
    QTemporaryDir dir;
    if (!makeProgramFolder(dir))
        return 1;

    qint64 listid = 0;
    qint64 jobid = 0;
    QString padding;
    // Twelve numbered paragraphs give the body some length; they are joined first because they
    // enter the body through its single %1.
    for (int i = 0; i < 12; ++i)
        padding += QStringLiteral("<p>Paragraph %1 of the news, long enough to look like a real newsletter body "
                                  "with a few sentences in it.</p>")
                       .arg(i + 1);
    const QString body = kBody.arg(padding);
    {
        Connection sys(ConnStr::sysFile());
        sys.execute(QStringLiteral("insert into mlist (listname, listtype) values ('Bench', 'Client')"));
        listid = sys.lastInsertId();
        // Connection refuses a file that does not exist, so the list database must be copied into
        // place before it is opened below.
        QFile::copy(dir.filePath(QStringLiteral("mtemplate.mdb")), ConnStr::listDatabasePath(listid));
        sys.execute(QStringLiteral("insert into mmsg (subject, sendername, senderemail, replyemail, format, attach01, "
                                   "attach02, attach03, source) values ('June news', 'Pelicanpost', "
                                   "'news@example.test', '', 'HTML', '', '', '', ?)"),
                    {body});
        const qint64 msgid = sys.lastInsertId();
        // The list shows the newest job first: the bench job, made first, is its last row.
        sys.execute(QStringLiteral("insert into mjob (jobname, listid, msgid) values ('Bench', ?, ?)"),
                    {listid, msgid});
        // Read before the later jobs are inserted, as each insert replaces the connection's last
        // id.
        jobid = sys.lastInsertId();
        {
            // One transaction spares a commit for each row. The loop starts at 1 because the bench
            // job already counts: with 10,000 jobs it adds 9,999.
            Transaction t(sys);
            for (int i = 1; i < jobCount; ++i)
                sys.execute(
                    QStringLiteral("insert into mjob (jobname, listid, msgid, progress, total, success, failure, "
                                   "unsent, last_mid) values (?, ?, ?, 'Complete', 0, 0, 0, 0, 0)"),
                    {QStringLiteral("Later job %1").arg(i), listid, msgid});
            t.commit();
        }

        Connection list(ConnStr::listFile(listid));
        Transaction t(list);
        for (int i = 1; i <= recipients; ++i)
            list.execute(
                QStringLiteral("insert into email (email, fname, lname, title, company) values (?, ?, ?, ?, ?)"),
                {QStringLiteral("reader%1@example.test").arg(i), QStringLiteral("First%1").arg(i),
                 QStringLiteral("Last%1").arg(i), QStringLiteral("Ms"), QStringLiteral("Example Ltd")});
        t.commit();
    }

    QProcess sink;
    const QString server = startSink(sink);
    if (server.isEmpty()) {
        std::fprintf(stderr, "smtp-sink did not start\n");
        return 1;
    }

    // The Options window's stored values; a plain empty password keeps the
    // keyring out of the figures.
    const QString key = QStringLiteral("Software\\Pelicanpost");
    SetVal::SetRegValue(key, QStringLiteral("SMTP"), server);
    // With the log on, the pass also bears the cost of writing it; that the log file exists is
    // checked at the end.
    SetVal::SetRegValue(key, QStringLiteral("Log"), QStringLiteral("1"));
    SetVal::SetRegValue(key, QStringLiteral("Password"), QString());

    // The same messages, personalised beforehand, for the component alone.
    QStringList to;
    // Filled in step with the addresses, so to[i] and bodies[i] belong to the same recipient.
    QStringList bodies;
    {
        Connection list(ConnStr::listFile(listid));
        auto rs = list.select(QStringLiteral("select * from email order by mid"));
        // The body is scanned for tokens once and the flags serve for all recipients; the date
        // text is shared in the same way.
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
    SendMail mail;
    mail.ServerName = server;
    mail.FromAddress = QStringLiteral("news@example.test");
    mail.FromName = QStringLiteral("Pelicanpost");
    mail.HtmlFormat = true;
    int failures = 0;
    const auto counter = QObject::connect(&mail, &SendMail::SendFailed, [&failures] { ++failures; });
    // Sends the first count messages over a single session. Only the address, subject and body are
    // set anew for each; the server, sender and format stay as set above. Failures reach the
    // counter through the SendFailed signal.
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
    // qMin keeps the indexes inside the two lists when there are fewer than 20 recipients.
    sendAlone(qMin(20, recipients));  // warm-up
    // The fastest of three, so a busy moment of the machine does not flatter the ratio.
    QElapsedTimer clock;
    // -1 means no run has finished yet, so the first time is taken whatever it is. Runs of 900,
    // 850 and 870 ms leave 850.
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
    // A failed message may take more or less time than a sent one, so a single failure makes the
    // reference useless.
    if (failures != 0) {
        std::fprintf(stderr, "the component alone failed %d messages\n", failures);
        return 1;
    }

    // The main window as the program shows it, the splash sent away at once.
    Main& m = showMainWindow();
    {
        Settings settings = Settings::load(Settings::Password::NotRead);
        // Neither address is one of the reader addresses, so there is an unsubscribed list to deal
        // with and still every recipient is due a message.
        settings.unsubscribed = QStringLiteral("someone@elsewhere.test\r\nanother@elsewhere.test\r\n");
        settings.save();
    }
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < m.lvTask->topLevelItemCount() && !row; ++i) {
        if (m.lvTask->topLevelItem(i)->text(JobColumn::JobId) == QString::number(jobid))
            row = m.lvTask->topLevelItem(i);
    }
    // The figures are meant for a full list with the running job in its last row, so any other
    // order ends the run.
    if (m.lvTask->topLevelItemCount() != jobCount || row != m.lvTask->topLevelItem(jobCount - 1)) {
        std::fprintf(stderr, "the list shows %d jobs, the bench job not last\n", m.lvTask->topLevelItemCount());
        return 1;
    }
    m.lvTask->setCurrentItem(row);
    // Selecting a row in code is no mouse click, so the click handler is called directly. The
    // events it leaves queued are handled before the clock starts.
    m.lvTask_Click();
    QCoreApplication::processEvents();

    QList<long> rssDuring;
    QTimer sampler;
    // The timer fires only when the event loop runs, so a pass that holds the loop up yields fewer
    // samples than one every 250 ms.
    sampler.callOnTimeout([&rssDuring] { rssDuring << rssKb(); });
    sampler.start(250);
    const long peakBefore = peakKb();
    const long rssAtStart = rssKb();
    // Emptied so that the texts counted afterwards come from the pass alone, which is expected to
    // give exactly one.
    silent.texts.clear();
    clock.restart();
    double longestWaitMs = 0;
    {
        // Lives in a block of its own, so it watches the pass and nothing before or after it.
        const EventLoopWatch watch;
        m.ToolbarButton(9)->trigger();  // "Start": returns when the pass is over
        longestWaitMs = watch.longestMs();
    }
    const qint64 passMs = clock.elapsed();
    sampler.stop();
    const long peakAfter = peakKb();
    const long rssAfter = rssKb();
    // Copied now, because the row goes with the window in destroyAll.
    const QString progressWord = row->text(JobColumn::Progress);

    // Counts in the database itself, through a fresh connection, rather than relying on what the
    // window shows.
    const qint64 sent = Connection(ConnStr::listFile(listid))
                            .scalar(QStringLiteral("select count(*) from email where status='S'"))
                            .toLongLong();
    const bool logged = QFile::exists(ProgramFolder::file(QStringLiteral("log")));
    Windows::destroyAll();
    sink.terminate();
    sink.waitForFinished(3000);
    // silent is a local of main, so it is taken out of use before it is destroyed.
    setUi(nullptr);
    // A pass that sent too few, stopped early, showed an extra message or wrote no log would give
    // a time that compares with nothing.
    if (sent != recipients || progressWord != QLatin1String("Complete") || silent.texts.size() != 1 || !logged) {
        std::fprintf(stderr, "the pass sent %lld of %d (%s; %s)\n", sent, recipients, qPrintable(progressWord),
                     qPrintable(silent.texts.join(QStringLiteral(" | "))));
        return 1;
    }

    // One wait is reckoned for every 50 recipients, rounded down: 2,000 give 40 waits, so 40,000
    // ms are taken off. A pass of 46,000 ms then counts as 6,000 ms of work, or 3.00 ms a message.
    const int waits = recipients / 50;
    const qint64 workMs = passMs - waits * 1000LL;
    std::printf("recipients:                      %d, from the main window with %d jobs listed, the log on\n",
                recipients, jobCount);
    std::printf("component alone (best of %s ms): %lld ms (%.2f ms a message)\n",
                qPrintable(aloneRuns.join(QStringLiteral(", "))), aloneMs, double(aloneMs) / recipients);
    std::printf("job pass:                        %lld ms, of which %d one-second reconnection waits\n", passMs, waits);
    std::printf("job pass less its waits:         %lld ms (%.2f ms a message)\n", workMs, double(workMs) / recipients);
    // Uses the time without the waits, since the component alone makes none: 6,000 ms against
    // 4,000 ms gives 1.50.
    std::printf("ratio pass / component alone:    %.2f (target at most 2)\n", double(workMs) / double(aloneMs));
    std::printf("window's longest wait in the pass: %.1f ms (target at most 100)\n", longestWaitMs);
    std::printf("peak RSS before / after pass:    %ld kB / %ld kB\n", peakBefore, peakAfter);
    // Picks the sample at a fraction of the pass: of 200 samples, 0.95 takes index 190. qMin holds
    // the index to the last sample, and -1 stands for a pass too short to have any.
    const auto during = [&rssDuring](double at) {
        return rssDuring.isEmpty()
            ? -1L
            : rssDuring.value(qMin(rssDuring.size() - 1, qsizetype(at * double(rssDuring.size()))));
    };
    std::printf("RSS at start, early, middle, late in the pass, after: %ld, %ld, %ld, %ld, %ld kB\n", rssAtStart,
                during(0.05), during(0.5), during(0.95), rssAfter);
    return 0;
}
