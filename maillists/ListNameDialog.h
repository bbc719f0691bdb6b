#pragma once
#include "common/Ui.h"
#include "common/Windows.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// What the new-maillist and edit-maillist dialogs share: the name and type boxes,
// Cancel and the confirming button, and the window's manners. Neither button is the
// cancel button, so Esc does nothing; the title bar's close button discards the
// window (its result flag `Dialog::rtn` back at 0), and the next use makes it anew.
template <class Dialog>
class ListNameDialog : public QDialog {
public:
    QLabel* List;
    QLineEdit* Text1;
    QLabel* Label1;
    QComboBox* Combo1;
    QPushButton* Command2;
    QPushButton* Command3;

    // Cancel.
    void Command2_Click()
    {
        Dialog::rtn = 0;
        hide();
    }

protected:
    ListNameDialog(const QString& caption, const QString& confirmCaption, const QStringList& types, QWidget* parent)
        : QDialog(parent)
    {
        Dialog::rtn = 0;
        setWindowTitle(caption);
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                       | Qt::MSWindowsFixedSizeDialogHint);

        List = new QLabel(QStringLiteral("List Name : "), this);
        Text1 = new QLineEdit(this);
        Label1 = new QLabel(QStringLiteral("List Type :"), this);
        Combo1 = new QComboBox(this);
        Combo1->setEditable(true);
        Combo1->setInsertPolicy(QComboBox::NoInsert);
        Combo1->addItems(types);
        List->setBuddy(Text1);
        Label1->setBuddy(Combo1);
        Command2 = new QPushButton(QStringLiteral("Cancel"), this);
        Command3 = new QPushButton(confirmCaption, this);
        for (QPushButton* b : {Command2, Command3}) {
            b->setAutoDefault(false);
            b->setFixedSize(77, 25);
        }

        fields = new QGridLayout;
        fields->setHorizontalSpacing(16);
        fields->addWidget(List, 0, 0);
        fields->addWidget(Text1, 0, 1);
        fields->addWidget(Label1, 1, 0);
        fields->addWidget(Combo1, 1, 1);
        // Room for a button below the boxes, taken or not.
        fields->setRowMinimumHeight(2, 53);
        Text1->setFixedWidth(269);
        Combo1->setFixedWidth(273);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(Command2);
        buttons->addSpacing(10);
        buttons->addWidget(Command3);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 22, 14, 12);
        layout->addLayout(fields);
        layout->addStretch();
        layout->addLayout(buttons);
        layout->setSizeConstraint(QLayout::SetFixedSize);

        setTabOrder(Text1, Combo1);
        setTabOrder(Combo1, Command2);
        setTabOrder(Command2, Command3);
        QObject::connect(Command2, &QPushButton::clicked, this, &ListNameDialog::Command2_Click);
    }

    // False, after telling the user, when the name or the type is empty.
    bool namesGiven(const QString& title)
    {
        if (Text1->text().isEmpty() || Combo1->currentText().isEmpty()) {
            ui().msgBox(QStringLiteral("ListName and ListType cannot be empty !"), Ui::Ok, title);
            return false;
        }
        return true;
    }

    void closeEvent(QCloseEvent* event) override
    {
        Dialog::rtn = 0;
        QDialog::closeEvent(event);
        if (event->isAccepted())
            discardWindow(static_cast<Dialog*>(this));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

    QGridLayout* fields = nullptr;
};
