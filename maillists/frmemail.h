#pragma once
#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QStatusBar;
class QToolBar;
class QToolButton;
class Recordset;
class RecordsetGrid;
class SearchBar;

// The recipient browser and editor: every recipient of one maillist in a grid, with a
// search on one column, a sort on one column, adding, editing, deleting, saving, undoing,
// moving, and emptying the list. Modal; closed by its frame it is destroyed, so every
// opening starts afresh.
//
// A caller prepares and shows it:
//     frmemail& browser = window<frmemail>();
//     browser.Load_db(ConnStr::listFile(id), name, id);
//     // optionally: browser.setWindowTitle(...), browser.combSearch->setCurrentIndex(1),
//     //             browser.txtSearch->setText(...), browser.cmdSearch_Click();
//     browser.exec();
// When it closes after a successful load it stores the list's row count as the list's rec_count.
class frmemail : public QDialog {
    Q_OBJECT
public:
    explicit frmemail(QWidget* parent = nullptr);
    ~frmemail() override;

    // The list database's connection string and the list's id, set by Load_db.
    QString dbfile;
    qint32 listid = 0;
    // The rows the grid shows; replaced by every load and search; empty after a failed load.
    std::shared_ptr<Recordset> adoPrimaryRS;

    void Load_db(const QString& pdbfile, const QString& pListname, qint32 pListId);

    // On from Edit until Update or Undo; the window's keys are inert meanwhile.
    bool isEditing() const { return m_editing; }
    // The toolbar's button of that key ("Add" ... "Last"), or nullptr.
    QAction* ToolbarButton(const QString& key) const;
    // The status bar's panels: 1 the record position, 2 the last action.
    QLabel* StatusPanel(int panel) const;

    QToolBar* Toolbar1 = nullptr;
    QFrame* frmBar1 = nullptr;
    SearchBar* picStatBox = nullptr;
    QComboBox* combSort = nullptr;
    QComboBox* combSearch = nullptr;
    QLineEdit* txtSearch = nullptr;
    QToolButton* cmdSearch = nullptr;
    QFrame* frmBar2 = nullptr;
    QFrame* Frame1 = nullptr;
    RecordsetGrid* grdDataGrid = nullptr;
    QStatusBar* StatusBar1 = nullptr;

public slots:
    void cmdSearch_Click();
    void Toolbar1_ButtonClick(QAction* Button);
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void cmdUpdate_Click();
    void cmdCancel_Click();
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void DeleteAllRecords();
    // Stores the count (when a load succeeded) and makes the grid read-only; the window stays open.
    void cmdClose_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    void buildSearchBar();
    void buildGrid();
    void buildStatusBar();
    void Form_Load();
    void SetButtons(bool browsing);
    // Handles a key the way the window's key table says; true when it acted on it.
    bool Form_KeyDown(int key, Qt::KeyboardModifiers modifiers);

    void bind(std::shared_ptr<Recordset> recordset);
    void setGridEditable(bool editable);
    void adoPrimaryRS_MoveComplete();
    // Runs a recordset step of the window's own (adding, deleting, undoing) without
    // taking its moves for the user leaving a row.
    template <class Step>
    void quietly(Step step);
    // Writes the snapshot's pending changes; false (the error shown, the edits kept) when that fails.
    // Rows added and never typed into are dropped first: they are no recipients.
    bool writePending();
    // The same without a box: why the changes could not be written, or nothing.
    std::optional<QString> writeFailure();
    void dropUntypedRows();
    // While a job sends this list: a box saying so, and true. `doing` is "change" or "delete".
    bool refusedWhileSent(const QString& doing);
    // True when the grid's row is one added since the last write (its address may still be typed).
    bool isNewRow(int row) const;
    // Ends a cell edit in progress, the way moving the focus away does.
    void focusSearchBox();

    QList<QAction*> m_buttons;
    QList<QLabel*> m_panels;
    bool m_editing = false;
    // The first row added since the last write, -1 when none.
    int m_firstNewRow = -1;
    // The current row when the record last moved.
    int m_lastRow = -1;
    bool m_quiet = false;
    bool m_loaded = false;
};
