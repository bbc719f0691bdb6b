// A test program waiting for a dialog through whenShown, as the suite's tests do;
// tst_whenshown runs one of its functions at a time and reads what it reports.
#include "TestMain.h"
#include "WhenShown.h"

#include <QDialog>

class ProbeDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
};

class WhenShownProbe : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Windows::destroyAll(); }

    void shownInTime()
    {
        bool acted = false;
        whenShown<ProbeDialog>([&acted](ProbeDialog& d) {
            acted = true;
            d.accept();
        });
        window<ProbeDialog>().exec();
        QVERIFY(acted);
    }
    void neverShown()
    {
        whenShown<ProbeDialog>([](ProbeDialog& d) { d.accept(); }, 200);
        QTest::qWait(600);
    }
    void shownLate()
    {
        whenShown<ProbeDialog>([](ProbeDialog& d) { d.accept(); }, 200);
        QTest::qWait(400);
        window<ProbeDialog>().exec();
    }
};

PP_TEST_MAIN(WhenShownProbe)
#include "whenshown_probe.moc"
