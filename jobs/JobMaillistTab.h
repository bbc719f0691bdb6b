#pragma once
#include <QFrame>
#include <QVariantList>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class Recordset;
class RecordsetGrid;
class SearchBar;

// The main window's "Maillist" pane: the recipients of the selected job's list in
// a grid, searched on one column and sorted on one, and the buttons that open the
// recipient editor and the export for them.
class JobMaillistTab : public QFrame {
    Q_OBJECT
public:
    explicit JobMaillistTab(QWidget* parent = nullptr);

    // Fills the grid from the list database with the search and sort chosen now;
    // a failure is told and the grid keeps its rows when they came from that same
    // list, and is emptied otherwise. pListname and pListId are accepted and not used.
    void Load_db(const QString& pdbfile, const QString& pListname, qint32 pListId);
    // Back to the whole list in its stored order, as a newly clicked job starts.
    void resetSearch();
    // No list: an empty grid.
    void clear();
    // The rows of the last load, in their order.
    std::shared_ptr<Recordset> adoEmailRS() const;

    QToolButton* cmdBrowse = nullptr;
    QToolButton* cmdCopy = nullptr;
    QLabel* lbMailList = nullptr;
    SearchBar* fmSearchMaillist = nullptr;
    QComboBox* combSort = nullptr;
    QComboBox* combSearch = nullptr;
    QLineEdit* txtSEmail = nullptr;
    QToolButton* cmdRefList = nullptr;
    RecordsetGrid* DataGrid1 = nullptr;

signals:
    // "Record: " with the position and the count, after every move of the grid's record.
    void recordPosition(const QString& text);
    void cmdBrowse_Click();
    void cmdCopy_Click();
    // The search button: the owner runs the tab switch, which loads again.
    void cmdRefList_Click();

private:
    // The list database the grid's rows came from.
    QString m_loadedFile;
};
