#pragma once

#include "QAEntry.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class TintedButton;
class VerbatimTextEdit;

// The sheet that fills in or changes one Q&A entry. It edits a copy taken
// when it is built; nothing leaves it until "保存", which hands the copy,
// exactly as typed, to the save callback and closes the sheet once the
// callback took it. "取消" closes it and drops the edits. Return in a field
// presses no button.
class QAEditorSheet : public QDialog
{
    Q_OBJECT
public:
    // Whether the entry was taken; one that was not stays in the sheet.
    using SaveCallback = std::function<bool(const QAEntry &entry)>;

    static constexpr int sheetWidth = 480;

    QAEditorSheet(const QAEntry &entry, SaveCallback onSave, QWidget *parent = nullptr);

    // The copy as edited so far.
    QAEntry entry() const;
    // "新建问答" while the question is empty, "编辑问答" otherwise.
    QString title() const;
    // While `reason` is not empty, "保存" cannot be pressed and the sheet
    // shows why above it; the edits stay.
    void setSaveBlocked(const QString &reason);

    QLineEdit *questionField() const { return m_question; }
    VerbatimTextEdit *answerEditor() const { return m_answer; }
    QLineEdit *aliasesField() const { return m_aliases; }
    QLineEdit *keywordsField() const { return m_keywords; }
    QLineEdit *categoryField() const { return m_category; }
    QLineEdit *noteField() const { return m_note; }
    QCheckBox *enabledToggle() const { return m_enabled; }
    TintedButton *cancelButton() const { return m_cancel; }
    TintedButton *saveButton() const { return m_save; }
    // Why "保存" cannot be pressed; hidden while it can.
    QLabel *saveBlockedNotice() const { return m_saveBlocked; }

private:
    QLineEdit *addField(const QString &placeholder, QString QAEntry::*field);
    void updateTitle();

    QAEntry m_entry;
    SaveCallback m_onSave;
    QLabel *m_title;
    QLineEdit *m_question;
    VerbatimTextEdit *m_answer;
    QLineEdit *m_aliases;
    QLineEdit *m_keywords;
    QLineEdit *m_category;
    QLineEdit *m_note;
    QCheckBox *m_enabled;
    QLabel *m_saveBlocked;
    TintedButton *m_cancel;
    TintedButton *m_save;
};
