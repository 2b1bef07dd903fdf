#pragma once

#include "PartlyShownText.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The small sheet in which the user writes a free-text note for one entry.
// "保存" hands the text over exactly as typed (an empty one clears the note);
// "取消", Escape or closing the window saves nothing. A note longer than the
// field can hold (one from another device or an import) shows its start with
// a line that says so: the field edits that start, and the rest stays after it.
class NoteSheet : public QDialog
{
    Q_OBJECT
public:
    NoteSheet(const QString &initial, std::function<void(const QString &)> onSave, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    // Shown only for a note longer than the field holds.
    QLabel *longNoteNotice() const { return m_longNotice; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *saveButton() const { return m_save; }

private:
    std::function<void(const QString &)> m_onSave;
    PartlyShownText m_note;
    QLineEdit *m_field;
    QLabel *m_longNotice;
    QPushButton *m_cancel;
    QPushButton *m_save;
};
