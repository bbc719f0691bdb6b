/*
 * Puts the New Maillist dialog, the Edit Maillist dialog and the list creation behind them to work
 * against a program folder built anew for each test, then looks at the system database, the list
 * files and the recorded message boxes. The dialogs hand their outcome back through static fields
 * such as rtn and listid, which outlive a dialog, so a test sets them to a known value before it
 * acts. A dialog asked for again is the same object until it is closed, so its texts and combo
 * entries carry over within a test. A test that runs a dialog with exec() queues a zero timer
 * first, because exec() holds the test function until the dialog ends.
 */
#include "MaillistsTestFiles.h"
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Windows.h"
#include "maillists/ListCreation.h"
#include "maillists/frmEditList.h"
#include "maillists/frmImport.h"
#include "maillists/frmNewList.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace MaillistsTestFiles;

namespace {
// A file that cannot be opened gives an empty array, the same as a file with nothing in it.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts come in the combo's own order, so a comparison checks the order of the entries as well
// as which ones are there.
QStringList entries(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}
}

class TestNewList : public QObject {
    Q_OBJECT

private:
    // Both are made in init() and dropped in cleanup(), so no list, file or recorded box passes
    // from one test to the next.
    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<ScriptedUi> m_ui;

    qint64 nextListId() const
    {
        // SQLite keeps the highest key handed out for an AUTOINCREMENT table in sqlite_sequence,
        // and the table's row appears there with the first insert. A null answer therefore means
        // no list was ever made and the next id is 1; a stored 4 gives 5, even if list 4 has been
        // deleted since.
        const QVariant seq = m_folder->scalarSys(QStringLiteral("select seq from sqlite_sequence where name='mlist'"));
        return seq.isNull() ? 1 : seq.toLongLong() + 1;
    }
    qint64 listCount() const { return m_folder->scalarSys(QStringLiteral("select count(*) from mlist")).toLongLong(); }
    // The caller's preparation, as the job editor does it.
    frmNewList& prepared()
    {
        // This may be a dialog used earlier in the same test, with its old texts still in it,
        // which is why the fields are set again below.
        frmNewList& dialog = window<frmNewList>();
        // The result is static, so without this reset a caller could take the outcome of an
        // earlier run for that of this one.
        frmNewList::rtn = 0;
        dialog.Text1->setText(QString());
        dialog.LoadListType();
        // The type is set after the entries are loaded, so the text shown is Customer whatever
        // loading did to the combo.
        dialog.Combo1->setCurrentText(QStringLiteral("Customer"));
        return dialog;
    }

private slots:
    void init();
    void cleanup();

    void dialog_layout();
    void createList_data();
    void createList();
    void createList_nameUsedTwice();
    void createList_withoutDataFolder();
    void createList_overALeftOverFile();
    void createList_failures_data();
    void createList_failures();
    void ok_emptyNameOrType_data();
    void ok_emptyNameOrType();
    void loadListType();
    void jobEditorProtocol_ok();
    void cancel_keepsListId();
    void closeButton_discardsTheDialog();
    void escapeAndEnter_doNothing();
    void importMaillist_opensTheImportWindow();
    void editList();
    void screenshots();
};

void TestNewList::init()
{
    // The folder stands before any window is made, because dialogs and list creation look for
    // their databases and template in it.
    m_folder = std::make_unique<TestProgramFolder>();
    m_ui = std::make_unique<ScriptedUi>();
}

void TestNewList::cleanup()
{
    // Windows go first, while the folder and the scripted UI they may still reach exist. Deletions
    // that were only posted are then delivered by hand, since no event loop runs here to do it;
    // left pending, they would reach into the next test.
    Windows::destroyAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_ui.reset();
    m_folder.reset();
}

void TestNewList::dialog_layout()
{
    // Taken without prepared(), so the entries and the result checked here are those the dialog
    // starts with, before a caller has loaded or set anything.
    frmNewList& d = window<frmNewList>();
    QCOMPARE(d.windowTitle(), QStringLiteral("New Maillist"));
    QCOMPARE(d.List->text(), QStringLiteral("List Name : "));
    QCOMPARE(d.Label1->text(), QStringLiteral("List Type :"));
    QCOMPARE(d.cmdImport->text(), QStringLiteral("Import Maillist"));
    QCOMPARE(d.Command2->text(), QStringLiteral("Cancel"));
    QCOMPARE(d.Command3->text(), QStringLiteral("OK"));
    // The buddy is the widget a label's shortcut moves the focus to, so each label has to point at
    // its own field.
    QCOMPARE(d.List->buddy(), d.Text1);
    QCOMPARE(d.Label1->buddy(), d.Combo1);
    QCOMPARE(entries(d.Combo1), (QStringList{"Client", "Customer", "Friends", "Internal", "Other", "Partner"}));
    QVERIFY(d.Combo1->isEditable());
    // In a QDialog an auto-default button is pressed by Enter. With all four flags off, Enter in
    // the name field cannot make a list, which escapeAndEnter_doNothing tries with real keys.
    QVERIFY(!d.Command2->autoDefault() && !d.Command3->autoDefault() && !d.Command2->isDefault()
            && !d.Command3->isDefault());
    QCOMPARE(frmNewList::rtn, 0);

    // Tab order: name, type, Cancel, OK, Import Maillist.
    d.show();
    d.activateWindow();
    // QApplication::focusWidget() gives a widget only while the application has an active window,
    // so the walk below has to wait for it.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.Text1->setFocus();
    // The name field stands at both ends: five presses of Tab must lead through the other four
    // widgets and back to the start, which shows the chain is closed.
    QWidget* order[] = {d.Text1, d.Combo1, d.Command2, d.Command3, d.cmdImport, d.Text1};
    for (QWidget* expected : order) {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        // An editable combo may hand the focus to the line edit inside it, so a widget whose
        // parent is the expected one counts as well.
        QVERIFY2(focused == expected || focused->parentWidget() == expected, focused->metaObject()->className());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // A fixed size.
    QCOMPARE(d.minimumSize(), d.maximumSize());
}

void TestNewList::createList_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("plain") << "Spring customers"
                           << "Customer";
    // Quotes in both values would break an SQL statement put together from text, so this row
    // passes only if they reach the database as plain data.
    QTest::newRow("quotes in name and type") << "O'Brien's 'best' list"
                                             << "Partner's";
    // Blanks count as a name. Only a text with no characters at all is refused, as
    // ok_emptyNameOrType checks.
    QTest::newRow("blanks only") << "   "
                                 << "Other";
    QTest::newRow("typed type") << "Club"
                                << "Chess club";
    QTest::newRow("unicode") << "Zoë's Kunden 東京"
                             << "Client";
}

void TestNewList::createList()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    frmNewList& d = prepared();
    d.Text1->setText(name);
    d.Combo1->setCurrentText(type);
    d.show();
    // click() runs the handler before it returns, so the result, the row and the file can be
    // checked straight away.
    d.Command3->click();

    QVERIFY(m_ui->boxes.isEmpty());
    QCOMPARE(frmNewList::rtn, 1);
    QVERIFY(!d.isVisible());
    // The id of the new list comes back through the static field; all the queries and the file
    // path below are built on it.
    const qint64 id = frmNewList::listid;
    QVERIFY(id > 0);
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select listname from mlist where listid=?"), {id}).toString(), name);
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select listtype from mlist where listid=?"), {id}).toString(), type);
    // The creation time is a date alone in ISO form, such as 2024-03-05, without a time of day.
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select create_time from mlist where listid=?"), {id}).toString(),
             QDate::currentDate().toString(Qt::ISODate));
    // A new list has no count and no update time yet. Both stay null, which is not the same as a
    // count of zero.
    QVERIFY(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {id}).isNull());
    QVERIFY(m_folder->scalarSys(QStringLiteral("select update_time from mlist where listid=?"), {id}).isNull());
    // The file is named by the list's id and not by its name: id 7 gives data/m7.mdb. That is why
    // quotes, blanks and other scripts in a name cannot spoil the path.
    const QString file = m_folder->file(QStringLiteral("data/m%1.mdb").arg(id));
    QCOMPARE(ConnStr::listDatabasePath(id), file);
    // The bytes are compared before the list is first opened, because opening a database may write
    // to it.
    QCOMPARE(contentOf(file), contentOf(m_folder->file(QStringLiteral("mtemplate.mdb"))));
    QCOMPARE(m_folder->scalarList(id, QStringLiteral("select count(*) from email")).toInt(), 0);
    // The template itself is never written.
    QCOMPARE(contentOf(m_folder->file(QStringLiteral("mtemplate.mdb"))),
             contentOf(TestProgramFolder::templateFolder() + QStringLiteral("/mtemplate.mdb")));
}

void TestNewList::createList_nameUsedTwice()
{
    const qint32 first = ListCreation::create(QStringLiteral("Twice"), QStringLiteral("Client"));
    // This list takes a key between the two creations, so the second id cannot be right merely by
    // following the first.
    m_folder->addList(QStringLiteral("Between"));
    // The same name in other letter case, then the same name again.
    const qint32 second = ListCreation::create(QStringLiteral("TWICE"), QStringLiteral("Client"));
    const qint32 third = ListCreation::create(QStringLiteral("Twice"), QStringLiteral("Other"));
    QVERIFY(first < second && second < third);
    // The first list of that name has the type Client and the third has Other, so the answer shows
    // that the returned id belongs to the row just made and not to an older row of the same name.
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select listtype from mlist where listid=?"), {third}).toString(),
             QStringLiteral("Other"));
    for (qint32 id : {first, second, third})
        QVERIFY(QFile::exists(ConnStr::listDatabasePath(id)));
    // Each list has a database of its own.
    m_folder->addRecipient(first, {QStringLiteral("a@example.test")});
    QCOMPARE(m_folder->scalarList(third, QStringLiteral("select count(*) from email")).toInt(), 0);
}

void TestNewList::createList_withoutDataFolder()
{
    // The test needs a folder in which no list was ever made; the creation has to make the data
    // folder itself.
    QVERIFY(!QFileInfo::exists(m_folder->file(QStringLiteral("data"))));
    // As installed: the template readable by everyone.
    QVERIFY(QFile::setPermissions(m_folder->file(QStringLiteral("mtemplate.mdb")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const qint32 id = ListCreation::create(QStringLiteral("First list"), QStringLiteral("Client"));
    QVERIFY(QFileInfo(m_folder->file(QStringLiteral("data"))).isDir());
    QVERIFY(QFile::exists(ConnStr::listDatabasePath(id)));
    Connection list(ConnStr::listFile(id));
    // The insert brings the write-ahead log and its index into being. The connection stays open to
    // the end of the test because SQLite removes both files when the last connection closes, and
    // their modes could not be read then.
    list.execute(QStringLiteral("insert into email (email) values (?)"), {QStringLiteral("a@example.test")});
    // Recipients are the user's alone, the database's write-ahead log and index too.
    QCOMPARE(TestProgramFolder::modeOf(m_folder->file(QStringLiteral("data"))), 0700);
    // The empty suffix stands for the database file itself. The template was set to 0644 above, so
    // a copy that kept its mode would fail here.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QCOMPARE(TestProgramFolder::modeOf(ConnStr::listDatabasePath(id) + suffix), 0600);
}

void TestNewList::createList_overALeftOverFile()
{
    // The id has to be known before the list is made, so that the leftovers can be put exactly
    // where the new file will go.
    const qint64 id = nextListId();
    QDir().mkpath(m_folder->file(QStringLiteral("data")));
    const QString path = ConnStr::listDatabasePath(id);
    // An old list's file, its write-ahead log included, with recipients in it.
    {
        QFile::copy(m_folder->file(QStringLiteral("mtemplate.mdb")), path);
        // A copied file takes over the permissions of its source, so the owner's right to write is
        // set before the old database is filled.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        Connection old(ConnStr::listFile(id));
        // Without this SQLite could move the insert into the database file by itself; here the old
        // recipient has to stay in the write-ahead log.
        old.execute(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        old.execute(QStringLiteral("insert into email (email) values ('old@example.test')"));
        // Closing the last connection empties the log into the database and deletes it. The copy
        // is therefore taken while the connection is open and put back under the real name after
        // the block.
        QFile::copy(path + QStringLiteral("-wal"), path + QStringLiteral("-wal.keep"));
    }
    QFile::rename(path + QStringLiteral("-wal.keep"), path + QStringLiteral("-wal"));
    // A recognisable filling, so that a leftover index can be told from one SQLite has made since.
    writeFile(path + QStringLiteral("-shm"), QByteArray(32768, '\x01'));

    QCOMPARE(qint64(ListCreation::create(QStringLiteral("Reused id"), QStringLiteral("Client"))), id);
    // Compared before the list is opened below, so these are the bytes the creation left behind.
    QCOMPARE(contentOf(path), contentOf(m_folder->file(QStringLiteral("mtemplate.mdb"))));
    QVERIFY(!QFile::exists(path + QStringLiteral("-shm"))
            || contentOf(path + QStringLiteral("-shm")) != QByteArray(32768, '\x01'));
    QCOMPARE(m_folder->scalarList(id, QStringLiteral("select count(*) from email")).toInt(), 0);
}

void TestNewList::createList_failures_data()
{
    // The first column says which part of the folder to spoil, the second gives a word the message
    // must contain so that the user can tell what is missing.
    QTest::addColumn<QString>("broken");
    QTest::addColumn<QString>("words");
    QTest::newRow("template missing") << "template"
                                      << "mtemplate.mdb";
    QTest::newRow("data is a file") << "data"
                                    << "data";
    QTest::newRow("system database missing") << "sys"
                                             << "sys.mdb";
}

void TestNewList::createList_failures()
{
    QFETCH(QString, broken);
    QFETCH(QString, words);
    if (broken == QLatin1String("template"))
        QVERIFY(QFile::remove(m_folder->file(QStringLiteral("mtemplate.mdb"))));
    else if (broken == QLatin1String("data"))
        writeFile(m_folder->file(QStringLiteral("data")), "a file where the folder belongs");
    else
        QVERIFY(QFile::rename(m_folder->file(QStringLiteral("sys.mdb")), m_folder->file(QStringLiteral("sys.away"))));
    // Without the system database there is nothing to count, so that case leaves the comparison
    // out here and again after the click.
    const qint64 before = broken == QLatin1String("sys") ? 0 : listCount();

    // Not through prepared(), which loads the list types and would itself throw when the system
    // database is missing.
    frmNewList& d = window<frmNewList>();
    // Both fields start from 0, so an id or a success set too early by a failing creation would
    // show.
    frmNewList::listid = 0;
    frmNewList::rtn = 0;
    d.Text1->setText(QStringLiteral("Broken"));
    d.Combo1->setCurrentText(QStringLiteral("Client"));
    d.show();
    d.Command3->click();

    QCOMPARE(m_ui->boxes.size(), 1);
    const Ui::MessageBox box = m_ui->lastBox();
    QCOMPARE(box.title, QStringLiteral("New Mailist"));
    QVERIFY2(box.text.contains(words), qPrintable(box.text));
    QVERIFY2(box.text.endsWith(QLatin1String("\rNo maillist was created.")), qPrintable(box.text));
    // The dialog stays open and reports nothing done; no list stands without its file.
    QVERIFY(d.isVisible());
    QCOMPARE(frmNewList::rtn, 0);
    QCOMPARE(frmNewList::listid, 0);
    if (broken != QLatin1String("sys"))
        QCOMPARE(listCount(), before);

    // Import Maillist fails the same way and opens no import window.
    m_ui->clear();
    d.cmdImport->click();
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY(!windowExists<frmImport>());
    QCOMPARE(frmNewList::rtn, 0);
}

void TestNewList::ok_emptyNameOrType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("no name") << ""
                             << "Client";
    QTest::newRow("no type") << "Name"
                             << "";
    QTest::newRow("neither") << ""
                             << "";
}

void TestNewList::ok_emptyNameOrType()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    frmNewList& d = prepared();
    // A value the dialog does not set in the cases tested here, so finding it again proves that
    // rtn was left alone and not merely set to 0.
    frmNewList::rtn = 7;  // not touched by a refused OK
    d.Text1->setText(name);
    d.Combo1->setCurrentText(type);
    d.show();
    // OK and Import Maillist must make the same check. The casts give both buttons one common
    // type, which the list in braces needs.
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(d.Command3), static_cast<QAbstractButton*>(d.cmdImport)}) {
        m_ui->clear();
        button->click();
        QCOMPARE(m_ui->boxes.size(), 1);
        QCOMPARE(m_ui->lastBox().text, QStringLiteral("ListName and ListType cannot be empty !"));
        QCOMPARE(m_ui->lastBox().title, QStringLiteral("New Mailist"));
        QCOMPARE(m_ui->lastBox().buttons, Ui::Ok);
        QVERIFY(d.isVisible());
        QCOMPARE(frmNewList::rtn, 7);
    }
    // Neither button may have made a list on the way; the cast is there because QCOMPARE wants
    // both sides to have the same type.
    QCOMPARE(listCount(), qint64(0));
    QVERIFY(!windowExists<frmImport>());
}

void TestNewList::loadListType()
{
    // The stored type client differs from the built-in entry Client in letter case alone and must
    // be offered beside it. Zebra is stored twice and offered once, and the list with a null type
    // adds nothing.
    m_folder->addList(QStringLiteral("a"), QStringLiteral("client"));
    m_folder->addList(QStringLiteral("b"), QStringLiteral("Partner"));
    m_folder->addList(QStringLiteral("c"), QStringLiteral("Zebra"));
    m_folder->addList(QStringLiteral("d"), QStringLiteral("Alpha"));
    m_folder->addList(QStringLiteral("e"), QStringLiteral("Zebra"));
    m_folder->execSys(QStringLiteral("insert into mlist (listname, listtype) values ('no type', null)"));
    frmNewList& d = window<frmNewList>();
    d.LoadListType();
    // The built-in entries keep their places and the stored types follow, sorted without regard to
    // letter case: Alpha, client, Zebra. Sorting by character code would put Zebra before client.
    QCOMPARE(
        entries(d.Combo1),
        (QStringList{"Client", "Customer", "Friends", "Internal", "Other", "Partner", "Alpha", "client", "Zebra"}));
    // A second call adds nothing already offered; a type no list has any more stays.
    m_folder->execSys(QStringLiteral("delete from mlist where listtype='Alpha'"));
    m_folder->addList(QStringLiteral("f"), QStringLiteral("New one"));
    d.LoadListType();
    // The new type goes to the end and is not sorted in among the older ones, because a second
    // call only appends.
    QCOMPARE(entries(d.Combo1),
             (QStringList{"Client", "Customer", "Friends", "Internal", "Other", "Partner", "Alpha", "client", "Zebra",
                          "New one"}));

    // No system database: the error goes to the caller.
    QFile::remove(m_folder->file(QStringLiteral("sys.mdb")));
    QVERIFY_THROWS_EXCEPTION(AppError, d.LoadListType());
}

void TestNewList::jobEditorProtocol_ok()
{
    // A type typed by hand is stored as typed and offered next time.
    frmNewList& d = prepared();
    d.Text1->setText(QStringLiteral("Old text"));
    // The second preparation must give the same dialog and clear the text left by the first.
    frmNewList& again = prepared();
    QCOMPARE(&again, &d);
    QVERIFY(d.Text1->text().isEmpty());
    QCOMPARE(d.Combo1->currentText(), QStringLiteral("Customer"));
    // The timer fires once exec() has started its event loop. The click then hides the dialog, and
    // that lets exec() return.
    QTimer::singleShot(0, [&] {
        QVERIFY(d.isVisible());
        d.Text1->setText(QStringLiteral("From the job editor"));
        d.Combo1->setCurrentText(QStringLiteral("Hand typed"));
        d.Command3->click();
    });
    d.exec();
    QCOMPARE(frmNewList::rtn, 1);
    QVERIFY(!d.isVisible());
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select listname from mlist where listid=?"), {frmNewList::listid})
                 .toString(),
             QStringLiteral("From the job editor"));
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select listtype from mlist where listid=?"), {frmNewList::listid})
                 .toString(),
             QStringLiteral("Hand typed"));
    // Hidden, not discarded: the same dialog with its state.
    QVERIFY(windowExists<frmNewList>());
    QCOMPARE(d.Text1->text(), QStringLiteral("From the job editor"));
    // Preparing the dialog again reads the stored types again, which is how a type typed by hand
    // becomes an entry.
    prepared();
    QVERIFY(entries(d.Combo1).contains(QStringLiteral("Hand typed")));
}

void TestNewList::cancel_keepsListId()
{
    const qint32 earlier = ListCreation::create(QStringLiteral("Earlier"), QStringLiteral("Client"));
    // prepared() resets rtn but not listid, so this value stands for a list the caller had chosen
    // before opening the dialog.
    frmNewList::listid = earlier;
    frmNewList& d = prepared();
    QTimer::singleShot(0, [&] {
        d.Text1->setText(QStringLiteral("Never made"));
        d.Command2->click();
    });
    d.exec();
    QCOMPARE(frmNewList::rtn, 0);
    QCOMPARE(frmNewList::listid, earlier);
    // The one list is the earlier one; the name typed before Cancel was never stored.
    QCOMPARE(listCount(), qint64(1));
    QVERIFY(windowExists<frmNewList>());
}

void TestNewList::closeButton_discardsTheDialog()
{
    m_folder->addList(QStringLiteral("x"), QStringLiteral("Stored type"));
    // QPointer turns null when the dialog is deleted, so the deletion can be checked without
    // touching a dead object.
    QPointer<frmNewList> d = &prepared();
    QVERIFY(entries(d->Combo1).contains(QStringLiteral("Stored type")));
    // Set to success on purpose: the 0 found afterwards can then only come from closing the
    // window.
    frmNewList::rtn = 1;
    QTimer::singleShot(0, d, &QWidget::close);
    d->exec();
    QCOMPARE(frmNewList::rtn, 0);
    // Closing only posts the deletion, so it has to be delivered before the pointer can be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(d.isNull());
    // Made anew with the design entries only.
    frmNewList& fresh = window<frmNewList>();
    // The type is still in the database, but a new dialog does not read it until LoadListType() is
    // called.
    QCOMPARE(entries(fresh.Combo1), (QStringList{"Client", "Customer", "Friends", "Internal", "Other", "Partner"}));
    QVERIFY(fresh.Text1->text().isEmpty());
}

void TestNewList::escapeAndEnter_doNothing()
{
    frmNewList& d = prepared();
    d.Text1->setText(QStringLiteral("Typed"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.activateWindow();
    d.Text1->setFocus();
    // In a plain QDialog Return would press a default button and Escape would reject the dialog.
    // Here neither may close it, store a list or bring up a box.
    QTest::keyClick(d.Text1, Qt::Key_Return);
    QTest::keyClick(d.Text1, Qt::Key_Escape);
    QVERIFY(d.isVisible());
    QCOMPARE(listCount(), qint64(0));
    QVERIFY(m_ui->boxes.isEmpty());
}

void TestNewList::importMaillist_opensTheImportWindow()
{
    frmNewList& d = prepared();
    bool importShown = false;
    QString frameCaption;
    qint32 importListId = 0;
    // Two event loops are nested here. The outer timer runs in this dialog's loop and queues the
    // inner one before its click opens the import window, so the inner timer fires while that
    // window holds the click.
    QTimer::singleShot(0, [&] {
        d.Text1->setText(QStringLiteral("O'Brien's list"));
        QTimer::singleShot(0, [&] {
            // Existence is asked first because window() would make the window if there were none,
            // and the check would then prove nothing.
            importShown = windowExists<frmImport>() && window<frmImport>().isVisible();
            if (importShown) {
                frameCaption = window<frmImport>().Frame1->title();
                importListId = frmImport::listid;
                // Closing the import window lets the click return, after which the New Maillist
                // dialog ends its own exec().
                window<frmImport>().close();
            }
        });
        d.cmdImport->click();
    });
    d.exec();
    QVERIFY(importShown);
    QCOMPARE(frameCaption, QStringLiteral(" List : O'Brien's list "));
    QCOMPARE(importListId, frmNewList::listid);
    QCOMPARE(frmImport::listdb, ConnStr::listFile(frmNewList::listid));
    // Closed without importing: the list exists, empty, and the dialog reports it made.
    QCOMPARE(frmNewList::rtn, 1);
    QVERIFY(!d.isVisible());
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select listname from mlist where listid=?"), {frmNewList::listid})
                 .toString(),
             QStringLiteral("O'Brien's list"));
    QCOMPARE(m_folder->scalarList(frmNewList::listid, QStringLiteral("select count(*) from email")).toInt(), 0);
}

void TestNewList::editList()
{
    frmEditList& d = window<frmEditList>();
    QCOMPARE(d.windowTitle(), QStringLiteral("Edit Maillist"));
    QCOMPARE(d.Command3->text(), QStringLiteral("Save"));
    QCOMPARE(d.Command2->text(), QStringLiteral("Cancel"));
    // Unlike in the New Maillist dialog the entries are not sorted, and Customer is not among
    // them.
    QCOMPARE(entries(d.Combo1), (QStringList{"Client", "Partner", "Friends", "Internal", "Other"}));
    QCOMPARE(frmEditList::rtn, 0);

    // Preset by the caller with a type none of the entries holds.
    d.Text1->setText(QStringLiteral("Renamed"));
    // A combo that is not editable would ignore a text missing from its entries, so finding
    // Customer after the save also shows that it can be edited.
    d.Combo1->setCurrentText(QStringLiteral("Customer"));
    // The id belongs to the caller. The dialog has to leave it alone, and no list with this id
    // needs to exist.
    frmEditList::listid = 42;
    QTimer::singleShot(0, d.Command3, &QPushButton::click);
    d.exec();
    QCOMPARE(frmEditList::rtn, 1);
    QCOMPARE(d.Combo1->currentText(), QStringLiteral("Customer"));
    QCOMPARE(d.Text1->text(), QStringLiteral("Renamed"));
    QCOMPARE(frmEditList::listid, 42);
    QVERIFY(m_ui->boxes.isEmpty());

    // The same dialog runs a second time, with rtn still 1 from the save, so Cancel has to bring
    // it back to 0.
    QTimer::singleShot(0, d.Command2, &QPushButton::click);
    d.exec();
    QCOMPARE(frmEditList::rtn, 0);

    // Empty name: the box, and the dialog stays.
    d.Text1->clear();
    d.show();
    d.Command3->click();
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("ListName and ListType cannot be empty !")});
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Edit Mailist"));
    QVERIFY(d.isVisible());
    QCOMPARE(frmEditList::rtn, 0);
    // It writes nothing itself.
    QCOMPARE(listCount(), qint64(0));
}

void TestNewList::screenshots()
{
    const QString folder = qEnvironmentVariable("PP_SCREENSHOT_DIR");
    // The pictures are for people to look at and nothing compares them, so an ordinary run skips
    // this test.
    if (folder.isEmpty())
        QSKIP("set PP_SCREENSHOT_DIR to keep pictures of the dialogs");
    frmNewList& d = prepared();
    d.Text1->setText(QStringLiteral("Spring customers"));
    d.show();
    // A short turn of the event loop lets the window settle before it is grabbed.
    QTest::qWait(50);
    QVERIFY(d.grab().save(folder + QStringLiteral("/newlist.png")));
    frmEditList& e = window<frmEditList>();
    e.Text1->setText(QStringLiteral("Spring customers"));
    e.Combo1->setCurrentText(QStringLiteral("Customer"));
    e.show();
    QTest::qWait(50);
    QVERIFY(e.grab().save(folder + QStringLiteral("/editlist.png")));
}

PP_TEST_MAIN(TestNewList)
#include "tst_newlist.moc"
