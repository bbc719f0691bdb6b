#pragma once
#include <QDialog>
#include <QString>

#include "messages/WebFetch.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "Import Web File": the user types a web page's address and Import fetches its text.
// Callers set rtn = 0 and pSource = "", show it modally, and take pSource when rtn is 1.
// It hides itself and keeps the address for the next use.
class frmImWebFile : public QDialog {
    Q_OBJECT
public:
    explicit frmImWebFile(QWidget* parent = nullptr);

    QString pSource;
    qint32 rtn = 0;

    QLabel* lbURL = nullptr;
    QLineEdit* txtURL = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    // The transfer's time-outs and size limit (tests shorten them).
    WebLimits limits;
    bool isFetching() const { return m_fetch.isRunning(); }

public slots:
    void Command1_Click();
    void Command2_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fetched(const WebPage& page);
    void setFetching(bool fetching);
    void tell(const QString& address, const QString& why);

    WebFetch m_fetch;
    bool m_busy = false;
};
