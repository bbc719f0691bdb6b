/*
 * Wraps a RecipientPreview in a pane: the preview does the loading and the stepping, while the
 * pane adds a toolbar and lays out the preview's own widgets in one column. A toolbar click
 * arrives in Toolbar2_ButtonClick, which uses the key stored in the action to pick a step or to
 * emit cmdPreview_Click. Moves come back through the preview's recordMoved signal and leave as the
 * recordPosition text. The constructor creates the preview first, because the toolbar, the body
 * aliases and the layout all use it.
 */
#include "jobs/JobPreviewTab.h"

#include "common/AppError.h"
#include "common/Ui.h"
#include "messages/RecipientPreview.h"
#include "widgets/ThemeIcon.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
struct ButtonDesign {
    const char* key;
    const char* tip;
    const char* icon;
    QStyle::StandardPixmap fallback;
};
// The table's order is the buttons' order on the toolbar. Each key is compared as text in
// Toolbar2_ButtonClick and by callers of button(), so renaming one here means renaming it there.
constexpr ButtonDesign kButtons[] = {
    {"Preview", "Preview", "document-print-preview", QStyle::SP_FileDialogContentsView},
    {"First", "First Record", "go-first", QStyle::SP_MediaSkipBackward},
    {"Prior", "Prior Record", "go-previous", QStyle::SP_MediaSeekBackward},
    {"Next", "Next Record", "go-next", QStyle::SP_MediaSeekForward},
    {"Last", "Last Record", "go-last", QStyle::SP_MediaSkipForward},
};
}

JobPreviewTab::JobPreviewTab(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("fmPreview"));
    preview = new RecipientPreview(RecipientPreview::Arrangement::Tab, false, this);

    Toolbar2 = new QToolBar(preview->Frame1);
    Toolbar2->setObjectName(QStringLiteral("Toolbar2"));
    Toolbar2->setIconSize(QSize(16, 16));
    for (const ButtonDesign& button : kButtons) {
        QAction* action = Toolbar2->addAction(themeIcon(QLatin1String(button.icon), button.fallback),
                                              QString::fromLatin1(button.tip));
        action->setObjectName(QLatin1String(button.key));
        action->setData(QString::fromLatin1(button.key));
        action->setToolTip(QString::fromLatin1(button.tip));
        // A toolbar's buttons take no focus of their own, and these have no menu to stand in.
        QWidget* w = Toolbar2->widgetForAction(action);
        w->setFocusPolicy(Qt::TabFocus);
        w->setAccessibleName(QString::fromLatin1(button.tip));
    }
    // Row rowCount() is one past the grid's existing rows, so the toolbar lands below them; the
    // column span of -1 stretches it to the right edge.
    preview->frameLayout->addWidget(Toolbar2, preview->frameLayout->rowCount(), 0, 1, -1);
    connect(Toolbar2, &QToolBar::actionTriggered, this, &JobPreviewTab::Toolbar2_ButtonClick);

    Text1 = preview->bodyText;
    Text1->setObjectName(QStringLiteral("Text1"));
    WebBrowser2 = preview->bodyBrowser;
    WebBrowser2->setObjectName(QStringLiteral("WebBrowser2"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(7, 7, 7, 7);
    column->addWidget(preview->Frame1);
    // Both bodies have stretch 1 and Frame1 has none, so spare height goes to whichever body is
    // visible.
    column->addWidget(Text1, 1);
    column->addWidget(WebBrowser2, 1);

    connect(preview, &RecipientPreview::recordMoved, this, &JobPreviewTab::adoPrimaryRS_MoveComplete);
}

QAction* JobPreviewTab::button(const QString& key) const
{
    // The match is exact and case-sensitive; an unknown key gives null, which callers must check
    // for.
    for (QAction* action : Toolbar2->actions())
        if (action->data().toString() == key)
            return action;
    return nullptr;
}

void JobPreviewTab::Load_prev_db(const QString& pdbfile, const QString&, qint32, const QString& lSource,
                                 const QString& lFormat)
{
    BusyCursor busy;
    try {
        preview->Load(pdbfile, lSource, lFormat);
    } catch (const AppError& e) {
        ui().msgBox(e.description());
    }
}

void JobPreviewTab::clear()
{
    preview->clear();
}

void JobPreviewTab::adoPrimaryRS_MoveComplete()
{
    // With position() 3 and count() 20 the text is "Record: 3/20".
    emit recordPosition(QStringLiteral("Record: %1/%2").arg(preview->position()).arg(preview->count()));
}

void JobPreviewTab::cmdFirst_Click()
{
    // The move is handed over uncalled; step() is what runs it.
    preview->step(&RecipientPreview::First);
}

void JobPreviewTab::cmdPrevious_Click()
{
    preview->step(&RecipientPreview::Previous);
}

void JobPreviewTab::cmdNext_Click()
{
    preview->step(&RecipientPreview::Next);
}

void JobPreviewTab::cmdLast_Click()
{
    preview->step(&RecipientPreview::Last);
}

void JobPreviewTab::Toolbar2_ButtonClick(QAction* Button)
{
    const QString key = Button->data().toString();
    if (key == QLatin1String("Preview"))
        emit cmdPreview_Click();
    else if (key == QLatin1String("First"))
        cmdFirst_Click();
    else if (key == QLatin1String("Prior"))
        cmdPrevious_Click();
    else if (key == QLatin1String("Next"))
        cmdNext_Click();
    else if (key == QLatin1String("Last"))
        cmdLast_Click();
}
