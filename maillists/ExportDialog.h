#pragma once
#include "common/Windows.h"
#include "maillists/RecipientExport.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>

// What the two export windows share: the path and separator boxes, the status text
// and the Export button; the fixed frame; one run at a time; and the window's
// manners. Neither has a cancel button, so Esc does nothing; the title bar's close
// button discards the window (aborting a run first), and the next use makes it anew.
template <class Window>
class ExportDialog : public QDialog {
public:
    QLabel* Label1;
    QLineEdit* txtFile;
    QPushButton* cmdFile;
    QLabel* Label2;
    QComboBox* CombSep;
    QLabel* lbStatus;
    QPushButton* cmdExport;

    // True while an Export press runs.
    bool running() const { return m_running; }

protected:
    ExportDialog(const QString& caption, const QString& frameCaption, QWidget* parent)
        : QDialog(parent)
    {
        setWindowTitle(caption);
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                       | Qt::MSWindowsFixedSizeDialogHint);
        frame = new QGroupBox(frameCaption, this);
        Label1 = new QLabel(QStringLiteral("File :"), frame);
        txtFile = new QLineEdit(frame);
        txtFile->setMinimumWidth(300);
        cmdFile = new QPushButton(QStringLiteral("..."), frame);
        cmdFile->setFixedWidth(32);
        cmdFile->setAutoDefault(false);
        Label2 = new QLabel(QStringLiteral("Separator : "), frame);
        CombSep = new QComboBox(frame);
        CombSep->setEditable(true);
        CombSep->setInsertPolicy(QComboBox::NoInsert);
        CombSep->addItems({QStringLiteral(","), QStringLiteral(";"), QStringLiteral("|"), QStringLiteral("TAB")});
        CombSep->setCurrentText(QStringLiteral(","));
        CombSep->setFixedWidth(73);
        Label1->setBuddy(txtFile);
        Label2->setBuddy(CombSep);
        lbStatus = new QLabel(this);
        cmdExport = new QPushButton(QStringLiteral("Export"), this);

        fields = new QGridLayout(frame);
        fields->setContentsMargins(12, 10, 12, 10);
        fields->setHorizontalSpacing(8);
        fields->setVerticalSpacing(8);
        fields->addWidget(Label1, 0, 0);
        auto* fileRow = new QHBoxLayout;
        fileRow->setSpacing(4);
        fileRow->addWidget(txtFile, 1);
        fileRow->addWidget(cmdFile);
        fields->addLayout(fileRow, 0, 1);
    }

    // The frame holds the path in its first row; each window adds its own rows to `fields`.
    // Below it the status text and the window's buttons, Export last.
    void layOut(std::initializer_list<QPushButton*> buttonsBeforeExport)
    {
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(lbStatus, 1);
        for (QPushButton* b : buttonsBeforeExport) {
            buttons->addWidget(b);
            buttons->addSpacing(6);
        }
        buttons->addWidget(cmdExport);
        for (QPushButton* b : buttonsBeforeExport) {
            b->setAutoDefault(false);
            b->setFixedSize(77, 25);
        }
        cmdExport->setAutoDefault(false);
        cmdExport->setFixedSize(77, 25);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 12);
        layout->setSpacing(10);
        layout->addWidget(frame);
        layout->addLayout(buttons);
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

    // The save dialog of "..."; a cancelled one leaves the path as it was.
    void choosePath(const QString& directory)
    {
        const QString chosen = RecipientExport::chooseFile(directory);
        if (!chosen.isEmpty())
            txtFile->setText(chosen);
    }

    // Runs one export. The run yields to the event loop, so a second press must not start
    // another inside it, nor may the output kind change: `locked` stay disabled meanwhile.
    // False when the window was closed during the run and is closed now.
    template <class Run>
    bool runOnce(std::initializer_list<QWidget*> locked, Run&& run)
    {
        if (m_running)
            return true;
        m_running = true;
        for (QWidget* control : locked)
            control->setEnabled(false);
        run();
        for (QWidget* control : locked)
            control->setEnabled(true);
        m_running = false;
        if (m_closeAfterRun) {
            m_closeAfterRun = false;
            close();
            return false;
        }
        return true;
    }

    void closeEvent(QCloseEvent* event) override
    {
        if (m_running) {
            // A run in progress is aborted first; the window closes when it has ended.
            m_abort = true;
            m_closeAfterRun = true;
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
        if (event->isAccepted())
            discardWindow(static_cast<Window*>(this));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

    QGroupBox* frame;
    QGridLayout* fields; // the frame's rows
    // Set by Abort (and by closing the window during a run), tested after every record.
    bool m_abort = false;

private:
    bool m_running = false;
    bool m_closeAfterRun = false;
};
