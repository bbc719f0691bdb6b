#pragma once
#include "widgets/PageBrowser.h"

#include <QObject>
#include <QString>
#include <map>
#include <memory>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class Recordset;

// A job's message as one recipient of its maillist would receive it: the
// recipient's fields in boxes, the body with every token replaced from those
// boxes, and the moves through the recipients. The main window's preview tab
// and the preview window each put these pieces into their own frame.
class RecipientPreview : public QObject {
    Q_OBJECT
public:
    // Where the boxes go inside " Email Information ": the tab's four columns or
    // the window's two.
    enum class Arrangement { Tab, Window };
    // Box indexes, as the boxes are numbered on screen.
    static constexpr int BoxCompany = 0, BoxContact = 1, BoxEmail = 2, BoxFirstname = 3, BoxLastname = 4, BoxMemo = 5,
                         BoxTitle = 9;

    RecipientPreview(Arrangement arrangement, bool editable, QWidget* parent);
    ~RecipientPreview() override;

    // Whether what is typed into the boxes goes to the list (see writeBackEdits); from the
    // next Load on. The boxes are read-only when it does not.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    // Reads the list afresh through a connection of its own; throws AppError. A
    // failure keeps the records of that same list and forgets those of another.
    void Load(const QString& pdbfile, const QString& source, const QString& format);
    // Rebuilds the shown body from the stored body and the boxes; throws AppError.
    void RefreshPreview();

    // The moves, each followed by RefreshPreview; they throw AppError.
    void First();
    void Last();
    void Next();
    void Previous();
    // One of the moves, a failure told in a box; the record stays where it was left.
    void step(void (RecipientPreview::*action)());
    // No records, empty boxes and an empty body.
    void clear();

    // 1-based position of the current record, or a negative code off the rows; count 0 before a load.
    int position() const;
    int count() const;
    QString fieldText(int index) const;
    void setFieldText(int index, const QString& text);
    bool isHtml() const { return m_format == QLatin1String("HTML"); }
    const QString& MsgSource() const { return m_source; }
    const QString& MsgFormat() const { return m_format; }

    QGroupBox* Frame1 = nullptr;
    // The frame's grid: the owner adds its own navigation below the boxes.
    QGridLayout* frameLayout = nullptr;
    // Line boxes, the memo a box of several lines.
    std::map<int, QWidget*> txtFields;
    std::map<int, QLabel*> lblLabels;
    QPlainTextEdit* bodyText = nullptr;
    PageBrowser* bodyBrowser = nullptr;

signals:
    // After every move of the records, the load's first one included.
    void recordMoved();

private:
    void showCurrentRecord();
    // The preview window's boxes are bound both ways: what was typed goes to the
    // list before the record changes.
    void writeBackEdits();
    template <typename Move>
    void move(Move&& step);

    bool m_editable = false;
    std::shared_ptr<Recordset> m_records;
    // The list database the records came from.
    QString m_file;
    QString m_source;
    QString m_format;
    // Each box's text as the current record put it there.
    std::map<int, QString> m_shown;
};
