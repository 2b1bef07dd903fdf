#pragma once

#include "PartlyShownText.h"

#include <QPlainTextEdit>

#include <optional>
#include <vector>

// A plain-text editor that gives back exactly the text it was given, apart
// from what the user changed. A QTextDocument keeps no carriage return and
// reads "\r\n", "\r", "\n" and U+2029 alike as one paragraph break, and
// toPlainText() turns non-breaking spaces and U+2028 into plain ones; so the
// text is kept here, and each change of the document is applied to it.
// A paragraph break the user makes is "\n"; breaks that an edit brings
// together stay as many as the user sees, and each stays the one it was.
// What each edit changed is kept with its bytes, so an edit taken back
// (Ctrl+Z, Backspace) or made again (Ctrl+Shift+Z) gives back those bytes.
// A selection dragged to another place in the editor is two edits, taken
// out and put in, so what lies between keeps its bytes; the dragged text,
// moved or copied (Ctrl), keeps its own, where Qt's drag carries plain text.
//
// Laying out a very long text, or one very long paragraph, takes seconds:
// such a text shows (and edits) only its beginning, and the rest is kept as
// it is. Read-only, a cut text ends in "…".
class VerbatimTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    // At most this many characters are shown...
    static constexpr qsizetype shownLimit = 100000;
    // ...and the shown part ends before a paragraph grows longer than this.
    static constexpr qsizetype paragraphLimit = 10000;

    explicit VerbatimTextEdit(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text.text(); }
    // Whether only the beginning of the text is shown.
    bool isCut() const { return m_text.isCut(); }

Q_SIGNALS:
    // After each change the user made. (Reading the whole text is left to
    // who needs it: with breaks kept apart it is a copy.)
    void textEdited();

protected:
    void dropEvent(QDropEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // One edit as the text took it: the document positions it replaced,
    // and the shown text there before and after, bytes and all.
    struct Edit
    {
        int undoSteps = 0; // the document's, once the edit was made
        qsizetype position = 0;
        qsizetype removed = 0;
        qsizetype added = 0;
        PartlyShownText::Piece before;
        PartlyShownText::Piece after;
    };

    // The editor's own selection dropped in it: Qt takes it out (a move) and
    // puts it in at the drop point in one edit block, which the document
    // reports as one change over both places and all between.
    struct Drop
    {
        qsizetype from = 0; // the selection, before the drop
        qsizetype to = 0;
        bool move = false;
        PartlyShownText::Piece dragged; // its bytes
        QString shown; // as the document shows it
        qsizetype insertedAt = -1; // the drop point, once a move took the selection out
    };

    void applyChange(int position, int removed, int added);
    std::optional<Edit> applyDifference(qsizetype from, qsizetype oldTo, qsizetype newTo);
    std::vector<Edit> applyDrop(const Drop &drop, qsizetype from, qsizetype oldTo, qsizetype newTo);
    // `after` takes `added` positions of the document.
    Edit applyEdit(qsizetype position, qsizetype removed, PartlyShownText::Piece after, qsizetype added);
    bool replay(bool undo, int undoSteps, qsizetype from, qsizetype to);
    void replaceShown(qsizetype position, qsizetype length, const PartlyShownText::Piece &with);
    void findCrlfs();
    // Where a position of the document lies in the text.
    qsizetype textIndex(qsizetype position) const;
    // How many positions the shown text takes in the document.
    qsizetype shownPositions() const { return m_text.shownEnd() - qsizetype(m_crlfAt.size()); }
    QString documentForm(qsizetype from, qsizetype to) const;
    QString documentText(qsizetype from, qsizetype to) const;

    PartlyShownText m_text; // the document holds its shown beginning
    // The document positions whose paragraph break stands for "\r\n", ascending.
    std::vector<qsizetype> m_crlfAt;
    // The edits in the order made; the first m_editsDone stand, the rest were undone.
    std::vector<Edit> m_edits;
    std::size_t m_editsDone = 0;
    int m_undoSteps = 0;
    bool m_stepAdded = false;
    std::optional<Drop> m_drop; // while Qt drops the editor's own selection
    bool m_settingText = false;
};
