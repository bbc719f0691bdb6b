// The main window's job tabs over a list of 100,000 recipients: the "Maillist" tab
// loaded by a click on its tab, a search by Lastname, and a move to the next
// recipient in the preview tab with a 100 kB HTML body. The sqlite3 command-line
// tool selects the same rows in the same run.
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"
#include "common/Windows.h"
#include "jobs/JobMaillistTab.h"
#include "jobs/JobPreviewTab.h"
#include "jobs/JobListView.h"
#include "jobs/Main.h"
#include "jobs/frmSplash.h"
#include "widgets/RecordsetGrid.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {
constexpr int Recipients = 100000;
constexpr int Runs = 5;

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void fillList(const QString& path)
{
    Connection c(ConnStr::forFile(path));
    Transaction t(c);
    for (int i = 1; i <= Recipients; ++i) {
        c.execute(QStringLiteral("insert into email (email, fname, lname, title, contact, company, memo, status, remark) "
                                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("firstname.lastname%1@example-company.com").arg(i), QStringLiteral("Firstname"),
                   QStringLiteral("Lastname%1").arg(i), QStringLiteral("Mrs."),
                   QStringLiteral("+44 20 7946 %1").arg(i % 10000), QStringLiteral("Example Company Ltd."),
                   QStringLiteral("Met at the spring fair, wants the newsletter"),
                   (i % 3) ? QStringLiteral("S") : QStringLiteral("F"),
                   (i % 3) ? QString() : QStringLiteral("550 5.1.1 <x@example.com>: Recipient address rejected")});
    }
    t.commit();
}

QString htmlBody()
{
    QString body = QStringLiteral("<html><body><h1>Dear %%FIRSTNAME%% %%LASTNAME%%</h1>");
    int n = 0;
    while (body.size() < 100 * 1024)
        body += QStringLiteral("<p>Paragraph %1 of our spring news for %%COMPANY%%, with <b>offers</b> and "
                               "<a href=\"https://example.com/%1\">a link</a>.</p>\n")
                    .arg(++n);
    return body + QStringLiteral("</body></html>");
}

double seconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double shellSelect(const QString& path, const QString& where)
{
    return seconds([&] {
        QProcess sqlite;
        sqlite.setStandardOutputFile(QProcess::nullDevice());
        sqlite.start(QStringLiteral("sqlite3"),
                     {path, QStringLiteral("select email,fname,lname,title,contact,company,memo,status,remark "
                                           "from email %1;")
                                .arg(where)});
        sqlite.waitForFinished(-1);
    });
}
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../../program/");
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("data")));
    if (!QFile::copy(installed + QStringLiteral("sys.mdb"), dir.filePath(QStringLiteral("sys.mdb")))
        || !QFile::copy(installed + QStringLiteral("mtemplate.mdb"), dir.filePath(QStringLiteral("data/m1.mdb")))) {
        std::fprintf(stderr, "cannot copy the databases from %s\n", qPrintable(installed));
        return 1;
    }
    for (const char* f : {"sys.mdb", "data/m1.mdb"})
        QFile::setPermissions(dir.filePath(QLatin1String(f)), QFile::ReadOwner | QFile::WriteOwner);
    ProgramFolder::setPath(dir.path());
    const QString listPath = dir.filePath(QStringLiteral("data/m1.mdb"));
    fillList(listPath);
    {
        Connection sys(ConnStr::sysFile());
        sys.execute(QStringLiteral("insert into mlist (listname, listtype) values ('Customers', 'Client')"));
        sys.execute(QStringLiteral("insert into mmsg (subject, sendername, senderemail, format, source) "
                                   "values ('Spring news', 'Sales', 'sales@example.com', 'HTML', ?)"),
                    {htmlBody()});
        sys.execute(QStringLiteral("insert into mjob (jobname, listid, msgid) values ('Spring', 1, 1)"));
    }

    QTimer::singleShot(0, [] {
        if (windowExists<frmSplash>())
            window<frmSplash>().close();
    });
    Main& m = window<Main>();
    m.resize(1200, 800);
    m.show();
    m.Timer2->stop();
    m.lvTask->setCurrentItem(m.lvTask->topLevelItem(0));
    m.lvTask_Click();
    QCoreApplication::processEvents();

    const long before = peakKilobytes();
    m.TabStrip1->setCurrentIndex(2);
    QCoreApplication::processEvents();
    const long firstLoad = peakKilobytes();
    std::vector<double> loads;
    for (int r = 0; r < Runs; ++r) {
        m.TabStrip1->setCurrentIndex(0);
        loads.push_back(seconds([&] {
            m.TabStrip1->setCurrentIndex(2); // the tab switch loads the grid
            QCoreApplication::processEvents();
        }));
    }
    const long peak = peakKilobytes();
    const int rows = m.fmMaillist->DataGrid1->model()->rowCount();
    std::vector<double> shell;
    for (int r = 0; r < Runs; ++r)
        shell.push_back(shellSelect(listPath, QString()));

    std::vector<double> searches;
    m.fmMaillist->combSearch->setCurrentIndex(3);
    m.fmMaillist->txtSEmail->setText(QStringLiteral("name777"));
    for (int r = 0; r < Runs; ++r)
        searches.push_back(seconds([&] {
            m.fmMaillist->cmdRefList->click();
            QCoreApplication::processEvents();
        }));
    const int found = m.fmMaillist->DataGrid1->model()->rowCount();
    std::vector<double> shellSearch;
    for (int r = 0; r < Runs; ++r)
        shellSearch.push_back(shellSelect(listPath, QStringLiteral("where lname like '%name777%'")));

    m.TabStrip1->setCurrentIndex(3);
    QCoreApplication::processEvents();
    QAction* next = m.fmPreview->button(QStringLiteral("Next"));
    std::vector<double> moves;
    for (int r = 0; r < 20; ++r)
        moves.push_back(seconds([&] {
            next->trigger();
            QCoreApplication::processEvents();
        }));

    const double load = median(loads);
    const double reference = median(shell);
    std::printf("job tabs: a list of %d recipients (%d in the grid), median of %d runs\n", Recipients, rows, Runs);
    std::printf("Maillist tab load:        %.3f s   sqlite3 select %.3f s   ratio %.2f (targets 0.5 s, ratio 3)\n",
                load, reference, load / reference);
    std::printf("memory for the grid:      peak %.1f MB after one load, %.1f MB after reloads "
                "(%.1f MB before the first load; target 150 MB)\n",
                static_cast<double>(firstLoad) / 1024.0, static_cast<double>(peak) / 1024.0,
                static_cast<double>(before) / 1024.0);
    std::printf("search by Lastname:       %.3f s for %d rows   sqlite3 %.3f s (target 0.3 s)\n", median(searches),
                found, median(shellSearch));
    std::printf("preview Next, 100 kB HTML: median %.1f ms, largest %.1f ms (target 100 ms)\n",
                median(moves) * 1000.0, *std::max_element(moves.begin(), moves.end()) * 1000.0);
    Windows::destroyAll();
    return 0;
}
