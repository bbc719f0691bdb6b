// The HTML previews through their real windows: Next in the preview window on a 3 MB
// HTML body, and the editor's preview of a 1 MB page (a click on its "Preview" tab).
// Each prints the longest the window's event loop waited from the click until the
// page showed and was laid out, beside the same page shown as before, by its file on
// the window's thread (QTextBrowser::setSource, the text engine's setHtml and the
// paint), measured the same way in the same run. The goal is no wait over 100 ms.
#include "bench/EventLoopWatch.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"
#include "common/Windows.h"
#include "messages/RecipientPreview.h"
#include "messages/frmNewMail.h"
#include "messages/frmPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int Runs = 5;
constexpr int Recipients = Runs + 2;
constexpr double GoalMs = 100;

QString page(qsizetype bytes)
{
    QString html = QStringLiteral("<html><body>\r\n<h1>Dear %%FIRSTNAME%%,</h1>\r\n");
    for (int i = 0; html.size() < bytes; ++i)
        html += QStringLiteral("<p>Dear %%FIRSTNAME%%, this is paragraph %1 of our <b>spring news</b>, with "
                               "<a href=\"https://example.com/offer/%1\">an offer</a> and "
                               "<span style=\"color:#c00\">a price</span>.</p>\r\n")
                    .arg(i);
    return html + QStringLiteral("</body></html>");
}

// Runs the event loop for `ms`.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Round {
    double gapMs = 0;  // the longest wait of the event loop, the click's own included
    double shownMs = 0;  // from the click until the page was in the view
};

// `click`, then the event loop until `view` has its page (when `shown` says so) and for a
// second more, in which the view lays out and paints the page.
Round measure(const std::function<void()>& click, const std::function<bool()>& shown)
{
    Round round;
    QElapsedTimer timer;
    timer.start();
    const EventLoopWatch watch;
    click();
    while (!shown() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    round.shownMs = double(timer.nsecsElapsed()) / 1e6;
    settle(1000);
    round.gapMs = watch.longestMs();
    return round;
}

// The same page by its file on the window's thread, as the views showed it before.
Round reference(const QString& file, QSize size)
{
    QTextBrowser browser;
    browser.resize(size);
    browser.show();
    settle(100);
    return measure(
        [&] {
            browser.setSource(QUrl::fromLocalFile(file));
            browser.repaint();
        },
        [] { return true; });
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double maxOf(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

void report(const char* what, const std::vector<Round>& rounds, const std::vector<Round>& before)
{
    std::vector<double> gaps, shown, beforeGaps;
    for (const Round& r : rounds) {
        gaps.push_back(r.gapMs);
        shown.push_back(r.shownMs);
    }
    for (const Round& r : before)
        beforeGaps.push_back(r.gapMs);
    const double gap = medianOf(gaps);
    const double was = medianOf(beforeGaps);
    std::printf("%s, median of %d runs:\n", what, Runs);
    std::printf("  longest event-loop wait     %7.1f ms (largest %.1f)   goal %.0f ms   %s\n", gap, maxOf(gaps), GoalMs,
                maxOf(gaps) <= GoalMs ? "ok" : "OVER GOAL");
    std::printf("  page in the view after      %7.1f ms\n", medianOf(shown));
    std::printf("  reference, the page by its file on the window's thread: wait %.1f ms (largest %.1f); ratio %.2f\n",
                was, maxOf(beforeGaps), gap / was);
}

bool prepareList(const QTemporaryDir& dir)
{
    const QString templ = QStringLiteral(PP_PROGRAM_DIR "/mtemplate.mdb");
    const QString list = dir.filePath(QStringLiteral("data/m1.mdb"));
    if (!QDir(dir.path()).mkpath(QStringLiteral("data")) || !QFile::copy(templ, list)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(templ));
        return false;
    }
    QFile::setPermissions(list, QFile::ReadOwner | QFile::WriteOwner);
    Connection c(ConnStr::listFile(1));
    for (int i = 1; i <= Recipients; ++i)
        c.execute(QStringLiteral("insert into email (email, fname) values (?, ?)"),
                  {QStringLiteral("r%1@example.com").arg(i), QStringLiteral("Recipient%1").arg(i)});
    return true;
}
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    ProgramFolder::setPath(dir.path());
    if (!prepareList(dir))
        return 1;
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    bool ok = true;

    // 1. The preview window's Next on a 3 MB body.
    {
        const QString body = page(3 * 1024 * 1024);
        frmPreview& w = window<frmPreview>();
        w.resize(800, 600);
        w.Load_db(ConnStr::listFile(1), QStringLiteral("Bench"), 1, body, QStringLiteral("HTML"));
        w.setWindowTitle(QStringLiteral("Preview [ Subject : Spring news ]"));
        w.show();
        int pages = 0;
        QObject::connect(w.preview->bodyBrowser, &PageBrowser::pageShown, [&pages] { ++pages; });
        while (pages == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle(1000);
        std::vector<Round> rounds, before;
        for (int r = 0; r < Runs; ++r) {
            const int seen = pages;
            rounds.push_back(
                measure([&w] { QTest::mouseClick(w.cmdNext, Qt::LeftButton); }, [&] { return pages > seen; }));
            ok = ok && w.WebBrowser1->toPlainText().startsWith(QStringLiteral("Dear Recipient%1,").arg(r + 2));
            before.push_back(reference(ProgramFolder::file(QStringLiteral("psource.htm")), w.WebBrowser1->size()));
        }
        std::printf("preview window, Next on a %.1f MB HTML body (%d recipients)\n",
                    double(body.toUtf8().size()) / (1024 * 1024), Recipients);
        report("  Next", rounds, before);
        Windows::destroyAll();
    }

    // 2. The editor's preview of a 1 MB page.
    {
        const QString body = page(1024 * 1024);
        frmNewMail& w = window<frmNewMail>();
        w.resize(800, 600);
        w.show();
        w.combFormat->setEditText(QStringLiteral("HTML"));
        w.combFormat_Validate();
        int pages = 0;
        QObject::connect(w.WebBrowser1, &PageBrowser::pageShown, [&pages] { ++pages; });
        std::vector<Round> rounds, before;
        for (int r = 0; r < Runs; ++r) {
            w.TabStrip1->setCurrentIndex(0);
            // A body of its own each time, so each preview is built anew.
            w.setBody(QStringLiteral("<p>round %1</p>\r\n").arg(r) + body);
            settle(300);
            const int seen = pages;
            const QRect tab = w.TabStrip1->tabRect(1);
            rounds.push_back(measure([&] { QTest::mouseClick(w.TabStrip1, Qt::LeftButton, {}, tab.center()); },
                                     [&] { return pages > seen; }));
            ok = ok && w.WebBrowser1->toPlainText().startsWith(QStringLiteral("round %1").arg(r));
            before.push_back(reference(w.tmpSource, w.WebBrowser1->size()));
        }
        std::printf("message editor, the Preview tab of a %.1f MB HTML body\n",
                    double(body.toUtf8().size()) / (1024 * 1024));
        report("  Preview tab", rounds, before);
        Windows::destroyAll();
    }
    if (!ok)
        std::fprintf(stderr, "a preview did not show the page it was asked for\n");
    return ok ? 0 : 1;
}
