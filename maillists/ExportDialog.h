#pragma once
#include "common/Windows.h"
#include "maillists/RecipientExport.h"
#include "maillists/RunDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// What the two export windows share: the path and separator boxes, the status text
// and the Export button; the fixed frame; one run at a time; and the window's
// manners (RunDialog's).
template <class Window>
class ExportDialog : public RunDialog {
public:
    QLabel* Label1;
    QLineEdit* txtFile;
    QPushButton* cmdFile;
    QLabel* Label2;
    QComboBox* CombSep;
    QLabel* lbStatus;
    QPushButton* cmdExport;

protected:
    ExportDialog(const QString& caption, const QString& frameCaption, QWidget* parent)
        : RunDialog(parent)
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

    void discard() override { discardWindow(static_cast<Window*>(this)); }

    QGroupBox* frame;
    QGridLayout* fields;  // the frame's rows
};
