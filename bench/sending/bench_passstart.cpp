// Starts a job of a list of a million recipients from the real main window
// (offscreen) against postfix's smtp-sink, and pauses it after its first message.
// Prints how long after Start the first message was accepted, the longest the
// window's event loop waited meanwhile, and the memory before Start and after the
// first message; beside them, in the same run, the mail component alone opening a
// session and sending one message, and sqlite3 counting the list.
//
//     bench_passstart [recipients]   (default 1000000; smtp-sink at /usr/sbin/smtp-sink)
#include "bench/BenchMain.h"
#include "bench/EventLoopWatch.h"
#include "bench/sending/SendingBench.h"
#include "common/Application.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "jobs/JobList.h"
#include "sendmail/SendMail.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {
using namespace SendingBench;

double sqlite3CountMs(const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral("select count(*) from email;")});
    sqlite.waitForFinished(60000);
    return double(clock.nsecsElapsed()) / 1e6;
}
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toLocal8Bit());
    QApplication app(argc, argv);
    setApplicationIdentity();
    SilentUi silent;
    setUi(&silent);
    const int recipients = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;

    // A program folder of our own, from the build's installed databases.
    QTemporaryDir dir;
    if (!makeProgramFolder(dir))
        return 1;
    qint64 listid = 0;
    qint64 jobid = 0;
    {
        Connection sys(ConnStr::sysFile());
        sys.execute(QStringLiteral("insert into mlist (listname, listtype) values ('Million', 'Client')"));
        listid = sys.lastInsertId();
        QFile::copy(dir.filePath(QStringLiteral("mtemplate.mdb")), ConnStr::listDatabasePath(listid));
        sys.execute(QStringLiteral("insert into mmsg (subject, sendername, senderemail, replyemail, format, attach01, "
                                   "attach02, attach03, source) values ('June news', 'Pelicanpost', "
                                   "'news@example.test', '', 'TEXT', '', '', '', 'Dear %%FIRSTNAME%%, the news.')"));
        const qint64 msgid = sys.lastInsertId();
        sys.execute(QStringLiteral("insert into mjob (jobname, listid, msgid) values ('Million', ?, ?)"),
                    {listid, msgid});
        jobid = sys.lastInsertId();
        Connection list(ConnStr::listFile(listid));
        list.execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                                    "insert into email (email, fname, lname, company) select 'reader' || i || "
                                    "'@example.test', 'First' || i, 'Last' || i, 'Example Ltd' from n"),
                     {recipients});
    }

    QProcess sink;
    const QString server = startSink(sink);
    if (server.isEmpty()) {
        std::fprintf(stderr, "smtp-sink did not start\n");
        return 1;
    }
    {
        Settings settings = Settings::load(Settings::Password::NotRead);
        settings.smtp = server;
        settings.save();
    }

    // The references: the component alone, a session and one message; sqlite3 counting the list.
    double aloneMs = 0;
    {
        SendMail mail;
        mail.ServerName = server;
        mail.FromAddress = QStringLiteral("news@example.test");
        mail.ToAddress = QStringLiteral("reader1@example.test");
        mail.SubjectText = QStringLiteral("June news");
        mail.BodyText = QStringLiteral("Dear First1, the news.");
        QElapsedTimer clock;
        clock.start();
        mail.OpenSession();
        mail.SendMessage();
        aloneMs = double(clock.nsecsElapsed()) / 1e6;
        mail.EndSession();
    }
    const double countMs = sqlite3CountMs(ConnStr::listDatabasePath(listid));

    Main& m = showMainWindow();
    QTreeWidgetItem* row = m.lvTask->itemOf(jobid);
    if (!row) {
        std::fprintf(stderr, "the job is not listed\n");
        return 1;
    }
    m.lvTask->setCurrentItem(row);
    m.lvTask_Click();
    QCoreApplication::processEvents();

    const long rssBefore = statusKilobytes("VmRSS:");
    QElapsedTimer clock;
    std::optional<double> firstMs;
    double longestWaitMs = 0;
    long rssAtFirst = 0;
    std::optional<EventLoopWatch> watch;
    QObject::connect(m.poSendMail.get(), &SendMail::SendSuccesful, [&] {
        if (firstMs)
            return;
        firstMs = double(clock.nsecsElapsed()) / 1e6;
        longestWaitMs = watch->longestMs();
        rssAtFirst = statusKilobytes("VmRSS:");
        m.mmJStop->trigger();  // Pause: the pass stops after this recipient
    });
    watch.emplace();
    clock.start();
    m.ToolbarButton(9)->trigger();  // "Start": returns once the pass has paused
    const double passMs = double(clock.nsecsElapsed()) / 1e6;
    const QString progress = row->text(JobColumn::Progress);
    const long peak = statusKilobytes("VmHWM:");
    Windows::destroyAll();
    sink.terminate();
    sink.waitForFinished(3000);
    setUi(nullptr);
    if (!firstMs || progress != QLatin1String("Paused")) {
        std::fprintf(stderr, "the pass did not send and pause (%s; %s)\n", qPrintable(progress),
                     qPrintable(silent.texts.join(QStringLiteral(" | "))));
        return 1;
    }
    std::printf("recipients:                                %d\n", recipients);
    std::printf("Start to the first message accepted:       %.0f ms (goal at most 500)\n", *firstMs);
    std::printf("window's longest wait until then:          %.1f ms (goal at most 100)\n", longestWaitMs);
    std::printf("Start to the pass paused after it:         %.0f ms\n", passMs);
    std::printf("RSS before Start / at the first message:   %ld kB / %ld kB (peak %ld kB)\n", rssBefore, rssAtFirst,
                peak);
    std::printf("reference, component alone (connect, send one): %.1f ms\n", aloneMs);
    std::printf("reference, sqlite3 select count(*) from email:  %.0f ms\n", countMs);
    return 0;
}
