#pragma once

#include "AppEnvironment.h"
#include "QAEntry.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QAEditorSheet;
class QAEntryListView;
class QLabel;
class QLineEdit;
class TintedButton;
class VerbatimTextEdit;
class WrappingLabel;

// The Q&A page: the question being recognised (typed, read from the
// clipboard, or fed by capture), the matched question and its answer ready
// to copy, and the list of prepared answers with its editor sheet, import,
// export and template. Everything it shows comes from the store.
class QuestionAnswersPage : public QWidget
{
    Q_OBJECT
public:
    explicit QuestionAnswersPage(const AppEnvironment &env, QWidget *parent = nullptr);

    static constexpr int matchLineLimit = 3;
    // The question field holds at most this many characters: a longer text
    // is no question to type or read whole (a copied log, say). Recognition
    // still takes all of a text read from the clipboard.
    static constexpr int questionLimit = 2000;
    // The colour of the match line while a question matched.
    static QColor matchedColor();

    // The open editor sheet, if any.
    QAEditorSheet *editorSheet() const;
    bool showingEditor() const { return m_showingEditor; }
    // The entry last handed to the editor.
    const std::optional<QAEntry> &editingEntry() const { return m_editingEntry; }

    QLineEdit *questionField() const { return m_question; }
    TintedButton *readClipboardButton() const { return m_readClipboard; }
    WrappingLabel *matchLine() const { return m_match; }
    VerbatimTextEdit *answerArea() const { return m_answer; }
    TintedButton *copyAnswerButton() const { return m_copyAnswer; }
    TintedButton *newButton() const { return m_new; }
    TintedButton *templateButton() const { return m_template; }
    TintedButton *importButton() const { return m_import; }
    TintedButton *exportButton() const { return m_export; }
    // The outcome of an import or export; hidden while there is none.
    QLabel *transferMessage() const { return m_transferMessage; }
    // Says that only part of a list too large was loaded; hidden otherwise.
    QLabel *partialListNotice() const { return m_partialList; }
    QAEntryListView *list() const { return m_list; }

Q_SIGNALS:
    void showingEditorChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildResultPanel();
    QLayout *buildListHeader();
    void showQuestion();
    void showMatch();
    void showTransferMessage();
    void showEntries();
    // An entry is not saved while the list loads: the open sheet says so.
    void showSaveBlocked();
    void openEditor(const QAEntry &entry);

    AppEnvironment m_env;
    std::optional<QAEntry> m_editingEntry;
    QPointer<QAEditorSheet> m_sheet;
    bool m_showingEditor = false;

    QLineEdit *m_question;
    TintedButton *m_readClipboard;
    WrappingLabel *m_match;
    VerbatimTextEdit *m_answer;
    TintedButton *m_copyAnswer;
    TintedButton *m_new;
    TintedButton *m_template;
    TintedButton *m_import;
    TintedButton *m_export;
    QLabel *m_transferMessage;
    QLabel *m_partialList;
    QAEntryListView *m_list;
};
