#include "MainStart.h"
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include "common/Personalize.h"
#include "common/Windows.h"
#include "jobs/JobPreviewTab.h"
#include "jobs/Main.h"
#include "messages/RecipientPreview.h"
#include "messages/frmPreview.h"

#include <QAction>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

namespace {
enum Tab { General = 0, Details = 1, Maillist = 2, Preview = 3 };

void clickRow(Main& m, int index)
{
    QTreeWidgetItem* item = m.lvTask->topLevelItem(index - 1);
    m.lvTask->scrollToItem(item);
    const QRect r = m.lvTask->visualItemRect(item);
    QTest::mouseClick(m.lvTask->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
}

void pickTab(Main& m, Tab tab)
{
    const QRect r = m.TabStrip1->tabRect(tab);
    QTest::mouseClick(m.TabStrip1, Qt::LeftButton, {}, r.center());
}

void pressPreviewButton(Main& m, const char* key)
{
    QAction* action = m.fmPreview->button(QLatin1String(key));
    QVERIFY(action);
    QTest::mouseClick(m.fmPreview->Toolbar2->widgetForAction(action), Qt::LeftButton);
}
}

class TestJobTabs : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<ScriptedUi> m_ui;
    qint64 m_list = 0;

    // One job over a list of three; the newest job is the list's first row.
    Main& startWithJob(const QString& body, const QString& format = QStringLiteral("TEXT"))
    {
        const qint64 msg = m_folder->addMessage(QStringLiteral("Spring news"), body, format);
        m_folder->addJob(QStringLiteral("Spring"), m_list, msg);
        Main& m = startMain();
        clickRow(m, 1);
        return m;
    }
    QString previewText(const Main& m) const { return m.fmPreview->Text1->toPlainText(); }

private slots:
    void init();
    void cleanup();

    void previewTab_personalisesTheSelectedJob();
    void previewTab_movesAndBeeps();
    void previewTab_formats_data();
    void previewTab_formats();
    void previewTab_emptyList();
    void previewTab_missingListIsTold();
    void previewTab_followsTheClickedJob();
    void emptyJobList_panesShowWithoutLoading();
    void previewWindow_captionAndRecords();
};

void TestJobTabs::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    m_ui = std::make_unique<ScriptedUi>();
    m_list = m_folder->addList(QStringLiteral("Clients"));
    m_folder->addRecipient(m_list, {QStringLiteral("ann@example.test"), QStringLiteral("Ann"), QStringLiteral("Lee"),
                                    QString(), QString(), QStringLiteral("Acme")});
    m_folder->addRecipient(m_list, {QStringLiteral("bob@example.test"), QVariant(), QStringLiteral("Stone")});
    m_folder->addRecipient(m_list, {QStringLiteral("cy@example.test"), QStringLiteral("Cy")});
}

void TestJobTabs::cleanup()
{
    Windows::destroyAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_ui.reset();
    m_folder.reset();
}

void TestJobTabs::previewTab_personalisesTheSelectedJob()
{
    Main& m = startWithJob(QStringLiteral("%%EMAIL%% / %%EMAIL%%: Dear %%FIRSTNAME%% %%LASTNAME%%"));
    pickTab(m, Preview);
    QCOMPARE(m.TabPanes->currentWidget(), static_cast<QWidget*>(m.fmPreview));
    QCOMPARE(previewText(m), QStringLiteral("ann@example.test / ann@example.test: Dear Ann Lee"));
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 1/3"));
    QCOMPARE(m.fmPreview->preview->fieldText(RecipientPreview::BoxCompany), QStringLiteral("Acme"));
    // The tab's boxes are for reading.
    auto* email = qobject_cast<QLineEdit*>(m.fmPreview->preview->txtFields.at(RecipientPreview::BoxEmail));
    QVERIFY(email && email->isReadOnly());

    pressPreviewButton(m, "Next");
    // No first name: an empty text in its place.
    QCOMPARE(previewText(m), QStringLiteral("bob@example.test / bob@example.test: Dear  Stone"));
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 2/3"));
}

void TestJobTabs::previewTab_movesAndBeeps()
{
    Main& m = startWithJob(QStringLiteral("%%EMAIL%%"));
    pickTab(m, Preview);
    pressPreviewButton(m, "Prior");
    QCOMPARE(m_ui->beeps, 1);
    QCOMPARE(previewText(m), QStringLiteral("ann@example.test"));
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 1/3"));
    pressPreviewButton(m, "Last");
    QCOMPARE(previewText(m), QStringLiteral("cy@example.test"));
    pressPreviewButton(m, "Next");
    QCOMPARE(m_ui->beeps, 2);
    QCOMPARE(previewText(m), QStringLiteral("cy@example.test"));
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 3/3"));
    pressPreviewButton(m, "First");
    QCOMPARE(previewText(m), QStringLiteral("ann@example.test"));
    QCOMPARE(m_ui->beeps, 2);
    QVERIFY(m_ui->boxes.isEmpty());
}

void TestJobTabs::previewTab_formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("html");
    QTest::newRow("HTML") << QStringLiteral("HTML") << true;
    QTest::newRow("html in small letters") << QStringLiteral("html") << false;
}

void TestJobTabs::previewTab_formats()
{
    QFETCH(QString, format);
    QFETCH(bool, html);
    Main& m = startWithJob(QStringLiteral("<b>Hi %%FIRSTNAME%%</b>"), format);
    pickTab(m, Preview);
    QCOMPARE(m.fmPreview->WebBrowser2->isVisible(), html);
    QCOMPARE(m.fmPreview->Text1->isVisible(), !html);
    if (html) {
        QFile scratch(m_folder->file(QStringLiteral("psource.htm")));
        QVERIFY(scratch.open(QIODevice::ReadOnly));
        QCOMPARE(scratch.readAll(), QByteArray("<b>Hi Ann</b>\r\n"));
        QCOMPARE(m.fmPreview->WebBrowser2->toPlainText().trimmed(), QStringLiteral("Hi Ann"));
    } else {
        QCOMPARE(previewText(m), QStringLiteral("<b>Hi Ann</b>"));
    }
}

void TestJobTabs::previewTab_emptyList()
{
    m_folder->execList(m_list, QStringLiteral("delete from email"));
    Main& m = startWithJob(QStringLiteral("[%%EMAIL%%][%%COMPANY%%] %%SEND_DATE%%"));
    pickTab(m, Preview);
    const QString expected = QStringLiteral("[][] ") + Personalize::sendDateText(QDate::currentDate());
    QCOMPARE(previewText(m), expected);
    pressPreviewButton(m, "Next");
    pressPreviewButton(m, "Prior");
    QCOMPARE(m_ui->beeps, 0);
    QCOMPARE(previewText(m), expected);
}

void TestJobTabs::previewTab_missingListIsTold()
{
    Main& m = startWithJob(QStringLiteral("x"));
    QVERIFY(QFile::remove(m_folder->file(QStringLiteral("data/m%1.mdb").arg(m_list))));
    pickTab(m, Preview);
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY(m_ui->lastBox().text.contains(QStringLiteral("m%1.mdb").arg(m_list)));
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Pelicanpost"));
    // The pane is shown all the same.
    QCOMPARE(m.TabPanes->currentWidget(), static_cast<QWidget*>(m.fmPreview));
}

void TestJobTabs::previewTab_followsTheClickedJob()
{
    const qint64 other = m_folder->addList(QStringLiteral("Others"));
    m_folder->addRecipient(other, {QStringLiteral("zed@example.test"), QStringLiteral("Zed")});
    const qint64 msg = m_folder->addMessage(QStringLiteral("Other news"), QStringLiteral("Hi %%FIRSTNAME%%"));
    m_folder->addJob(QStringLiteral("Others"), other, msg);
    Main& m = startWithJob(QStringLiteral("Dear %%FIRSTNAME%%"));
    // Newest first: row 1 is "Spring", row 2 "Others".
    pickTab(m, Preview);
    QCOMPARE(previewText(m), QStringLiteral("Dear Ann"));
    clickRow(m, 2);
    QCOMPARE(previewText(m), QStringLiteral("Hi Zed"));
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 1/1"));
    // A double click shows the message without reloading the tab.
    QTreeWidgetItem* first = m.lvTask->topLevelItem(0);
    const QRect r = m.lvTask->visualItemRect(first);
    QTest::mouseDClick(m.lvTask->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
    QCOMPARE(previewText(m), QStringLiteral("Hi Zed"));
}

void TestJobTabs::emptyJobList_panesShowWithoutLoading()
{
    Main& m = startMain();
    pickTab(m, Preview);
    QCOMPARE(m.TabPanes->currentWidget(), static_cast<QWidget*>(m.fmPreview));
    QCOMPARE(m.fmPreview->preview->count(), 0);
    pressPreviewButton(m, "Next");
    pressPreviewButton(m, "Preview");
    QVERIFY(!windowExists<frmPreview>());
    QCOMPARE(m_ui->beeps, 0);
    QVERIFY(m_ui->boxes.isEmpty());
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Recipient : None"));
}

void TestJobTabs::previewWindow_captionAndRecords()
{
    Main& m = startWithJob(QStringLiteral("Dear %%FIRSTNAME%%"));
    QString caption;
    QString shown;
    whenShown<frmPreview>([&](frmPreview& w) {
        caption = w.windowTitle();
        w.cmdLast_Click();
        shown = w.txtSource->toPlainText();
        w.close();
    });
    m.cmdPreview_Click();
    QCOMPARE(caption, QStringLiteral("Preview [ Subject : Spring news ]"));
    QCOMPARE(shown, QStringLiteral("Dear Cy"));
}

PP_TEST_MAIN(TestJobTabs)
#include "tst_jobtabs.moc"
