#pragma once
#include <QComboBox>

// A drop-down that also takes typed text and can be locked: a locked one shows its
// text and takes the focus, but the user cannot change it.
class LockableComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit LockableComboBox(QWidget* parent = nullptr);
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }
    // The entry the box stands on, or -1 when it holds typed text that is none of them.
    int selectedEntry() const;
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool m_locked = false;
};
