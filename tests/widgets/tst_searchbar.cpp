// The search bar: its parts in order, the caption's buddy, the keyboard path and
// the one way to search.
#include "TestMain.h"
#include "widgets/SearchBar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// Builds search bars with and without a caption and with different numbers of lists, and checks
// how the parts are placed, linked and operated. addList() adds its combo box between the caption
// and the text box, in call order, and that order also decides the caption's buddy and the Tab
// path. Tests that read positions or send keys show the bar first, since layout and focus need a
// window on screen.
class TestSearchBar : public QObject {
    Q_OBJECT
private slots:
    void partsLeftToRight();
    void captionIsTheBuddyOfTheFirstControl();
    void withoutCaptionNoLabel();
    void tabGoesThroughListsTextAndButton();
    void onlyTheButtonSearches();
};

namespace {
// Measured in the parent's coordinates, so two results compare only for widgets with the same
// parent.
int leftOf(const QWidget* w)
{
    return w->geometry().left();
}
}

void TestSearchBar::partsLeftToRight()
{
    SearchBar bar(QStringLiteral("Search :"));
    QComboBox* sort = bar.addList();
    QComboBox* search = bar.addList();
    bar.resize(600, 30);
    bar.show();
    // The left edges and widths are settled only once the bar has been laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.label()->text(), QStringLiteral("Search :"));
    QVERIFY(leftOf(bar.label()) < leftOf(sort));
    QVERIFY(leftOf(sort) < leftOf(search));
    QVERIFY(leftOf(search) < leftOf(bar.textBox()));
    QVERIFY(leftOf(bar.textBox()) < leftOf(bar.button()));
    QVERIFY(!sort->isEditable());
    QCOMPARE(bar.button()->accessibleName(), QStringLiteral("Search"));
    QVERIFY(!bar.button()->icon().isNull());
    // The text box takes the room the others leave.
    QVERIFY(bar.textBox()->width() > sort->width());
}

void TestSearchBar::captionIsTheBuddyOfTheFirstControl()
{
    SearchBar plain(QStringLiteral("Search :"));
    QCOMPARE(plain.label()->buddy(), plain.textBox());
    SearchBar withLists(QStringLiteral("Search :"));
    QComboBox* first = withLists.addList();
    withLists.addList();
    // The buddy moves from the text box to the first list, and adding a second list does not take
    // it away.
    QCOMPARE(withLists.label()->buddy(), first);
}

void TestSearchBar::withoutCaptionNoLabel()
{
    SearchBar bar;
    bar.addList();
    QCOMPARE(bar.label(), nullptr);
    // Searches all descendants, so a label that is merely empty or hidden would be found too.
    QVERIFY(bar.findChildren<QLabel*>().isEmpty());
}

void TestSearchBar::tabGoesThroughListsTextAndButton()
{
    SearchBar bar(QStringLiteral("Search :"));
    QComboBox* sort = bar.addList();
    QComboBox* search = bar.addList();
    bar.show();
    bar.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&bar));
    sort->setFocus();
    for (QWidget* next :
         {static_cast<QWidget*>(search), static_cast<QWidget*>(bar.textBox()), static_cast<QWidget*>(bar.button())}) {
        // The key goes to whatever has the focus now, so each step starts where the last one
        // ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestSearchBar::onlyTheButtonSearches()
{
    SearchBar bar;
    QComboBox* modes = bar.addList();
    modes->addItems({QStringLiteral("a"), QStringLiteral("b")});
    QSignalSpy searched(&bar, &SearchBar::searchClicked);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QTest::keyClicks(bar.textBox(), QStringLiteral("abc"));
    // Neither Return in the text box nor a change of the list may start a search.
    QTest::keyClick(bar.textBox(), Qt::Key_Return);
    modes->setCurrentIndex(1);
    QCOMPARE(searched.count(), 0);
    QTest::mouseClick(bar.button(), Qt::LeftButton);
    QCOMPARE(searched.count(), 1);
    bar.button()->setFocus();
    // Space presses the focused button, so a search can be started from the keyboard.
    QTest::keyClick(bar.button(), Qt::Key_Space);
    QCOMPARE(searched.count(), 2);
}

PP_TEST_MAIN(TestSearchBar)
#include "tst_searchbar.moc"
