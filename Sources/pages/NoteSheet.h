#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

// The small sheet in which the user writes a free-text note for one entry.
// "保存" hands the text over exactly as typed (an empty one clears the note);
// "取消", Escape or closing the window saves nothing.
class NoteSheet : public QDialog
{
    Q_OBJECT
public:
    NoteSheet(const QString &initial, std::function<void(const QString &)> onSave, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *saveButton() const { return m_save; }

private:
    std::function<void(const QString &)> m_onSave;
    QLineEdit *m_field;
    QPushButton *m_cancel;
    QPushButton *m_save;
};
