#include "VerbatimTextEdit.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace {

// The characters a QTextDocument turns into a paragraph break.
bool isParagraphBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == u'\uFDD0' || c == u'\uFDD1';
}

// How much of `text` the editor shows, at most: a bounded beginning that
// cuts no paragraph longer than the limit.
qsizetype shownLength(QStringView text)
{
    const qsizetype end = std::min(text.size(), VerbatimTextEdit::shownLimit);
    qsizetype paragraphStart = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (isParagraphBreak(text.at(i)))
            paragraphStart = i + 1;
        else if (i - paragraphStart >= VerbatimTextEdit::paragraphLimit)
            return i;
    }
    return end;
}

} // namespace

// A part of the text as the document holds it: each paragraph break one U+2029.
QString VerbatimTextEdit::documentForm(qsizetype from, qsizetype to) const
{
    const QStringView text = m_text.shownView();
    QString out;
    out.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        if (i + 1 < to && text.at(i) == u'\r' && m_text.isCrlfAt(i + 1)) {
            out.append(QChar::ParagraphSeparator);
            ++i;
        } else {
            out.append(isParagraphBreak(text.at(i)) ? QChar(QChar::ParagraphSeparator) : text.at(i));
        }
    }
    return out;
}

QString VerbatimTextEdit::documentText(qsizetype from, qsizetype to) const
{
    QTextCursor cursor(document());
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    return cursor.selectedText(); // keeps U+00A0 and U+2028; breaks are U+2029
}

VerbatimTextEdit::VerbatimTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::contentsChange, this, &VerbatimTextEdit::applyChange);
    // Comes before the change is reported: it is a new edit, not an undo or a redo.
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] { m_stepAdded = true; });
}

void VerbatimTextEdit::setText(const QString &text)
{
    m_text = PartlyShownText(text, shownLength(text));
    findCrlfs();
    QString shown = m_text.shown();
    if (isCut() && isReadOnly())
        shown += QChar(0x2026);
    m_settingText = true;
    setPlainText(shown);
    m_settingText = false;
    m_edits.clear();
    m_editsDone = 0;
    m_undoSteps = document()->availableUndoSteps();
    m_stepAdded = false;
}

void VerbatimTextEdit::findCrlfs()
{
    m_crlfAt.clear();
    for (qsizetype i = 0; i + 1 < m_text.shownEnd(); ++i) {
        if (m_text.isCrlfAt(i + 1)) {
            m_crlfAt.push_back(i - qsizetype(m_crlfAt.size()));
            ++i;
        }
    }
}

qsizetype VerbatimTextEdit::textIndex(qsizetype position) const
{
    const auto before = std::lower_bound(m_crlfAt.cbegin(), m_crlfAt.cend(), position) - m_crlfAt.cbegin();
    return position + before;
}

void VerbatimTextEdit::applyChange(int position, int removed, int added)
{
    // Ctrl+Z takes steps off the document's undo stack and Ctrl+Shift+Z puts
    // them back, neither saying so; a new edit adds a step and says so
    // before the change is reported, or grows the last step.
    const int undoSteps = document()->availableUndoSteps();
    const int stepsBefore = std::exchange(m_undoSteps, undoSteps);
    const bool stepAdded = std::exchange(m_stepAdded, false);
    const std::optional<Drop> drop = std::exchange(m_drop, std::nullopt);
    if (m_settingText || isReadOnly())
        return;
    const qsizetype oldLength = shownPositions();
    const qsizetype newLength = document()->characterCount() - 1; // without the closing paragraph end

    const bool undo = undoSteps < stepsBefore;
    if (undo || (undoSteps > stepsBefore && !stepAdded)) {
        if (!replay(undo, undoSteps, position, std::min<qsizetype>(qsizetype(position) + added, newLength))) {
            // Out of step with the document: what it holds wins, and the
            // edits kept no longer fit it.
            m_edits.clear();
            m_editsDone = 0;
            findCrlfs();
            applyDifference(0, shownPositions(), newLength);
        }
        Q_EMIT textEdited();
        return;
    }

    qsizetype from = position;
    qsizetype oldTo = std::min<qsizetype>(qsizetype(position) + removed, oldLength);
    qsizetype newTo = std::min<qsizetype>(qsizetype(position) + added, newLength);
    if (from > oldTo || from > newTo || newTo - oldTo != newLength - oldLength) {
        // A change reported loosely: compare all of it.
        from = 0;
        oldTo = oldLength;
        newTo = newLength;
    }
    m_edits.resize(m_editsDone); // the document can redo nothing now
    std::vector<Edit> edits;
    if (drop)
        edits = applyDrop(*drop, from, oldTo, newTo);
    if (edits.empty()) {
        if (std::optional<Edit> edit = applyDifference(from, oldTo, newTo))
            edits.push_back(std::move(*edit));
    }
    if (edits.empty())
        return;
    for (Edit &edit : edits) {
        edit.undoSteps = undoSteps;
        m_edits.push_back(std::move(edit));
    }
    m_editsDone = m_edits.size();
    Q_EMIT textEdited();
}

// Applies what differs between the document's positions from `from` to
// `newTo` and the text's from `from` to `oldTo`, and says what it changed.
std::optional<VerbatimTextEdit::Edit> VerbatimTextEdit::applyDifference(qsizetype from, qsizetype oldTo, qsizetype newTo)
{
    const QString now = documentText(from, newTo);
    const QString before = documentForm(textIndex(from), textIndex(oldTo));

    // Only what differs is replaced, so a change reported over more than it
    // touched leaves the rest as it was.
    qsizetype head = 0;
    while (head < before.size() && head < now.size() && before.at(head) == now.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < now.size() - head
           && before.at(before.size() - 1 - tail) == now.at(now.size() - 1 - tail))
        ++tail;
    if (head == before.size() && head == now.size())
        return std::nullopt;

    PartlyShownText::Piece after{now.mid(head, now.size() - head - tail), {}};
    after.text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const qsizetype added = after.text.size();
    return applyEdit(from + head, oldTo - tail - (from + head), std::move(after), added);
}

// Puts `after` in place of `removed` positions from `position`, and says
// what it changed.
VerbatimTextEdit::Edit VerbatimTextEdit::applyEdit(qsizetype position, qsizetype removed, PartlyShownText::Piece after, qsizetype added)
{
    Edit edit;
    edit.position = position;
    edit.removed = removed;
    edit.added = added;
    edit.after = std::move(after);
    edit.before = m_text.piece(textIndex(position), textIndex(position + removed));
    replaceShown(position, removed, edit.after);
    return edit;
}

// Takes a change Qt made by dropping the editor's own selection as the
// edits it was: a move takes it out, then the drop puts it in, bytes and
// all; so the text between the two places keeps its bytes too. None if the
// change was not that drop, or changed nothing that shows.
std::vector<VerbatimTextEdit::Edit> VerbatimTextEdit::applyDrop(const Drop &drop, qsizetype from, qsizetype oldTo, qsizetype newTo)
{
    const qsizetype taken = drop.move ? drop.to - drop.from : 0;
    const qsizetype at = drop.insertedAt;
    const qsizetype put = drop.shown.size();
    if ((taken > 0 && (drop.from < from || drop.to > oldTo)) || at < from || at + put > newTo
        || newTo - oldTo != put - taken)
        return {};
    // The drop put in what was dragged, and all else in the change is as it was.
    QString before = documentForm(textIndex(from), textIndex(oldTo));
    if (taken > 0)
        before.remove(drop.from - from, taken);
    QString now = documentText(from, newTo);
    if (QStringView(now).mid(at - from, put) != drop.shown)
        return {};
    now.remove(at - from, put);
    if (before != now || (drop.move && at == drop.from))
        return {};

    std::vector<Edit> edits;
    if (taken > 0)
        edits.push_back(applyEdit(drop.from, taken, {}, 0));
    edits.push_back(applyEdit(at, 0, drop.dragged, put));
    return edits;
}

void VerbatimTextEdit::dropEvent(QDropEvent *event)
{
    // Qt drags from the viewport what is selected, and the selection stays
    // while the drag goes on; a move it drops here takes the selection out.
    const QTextCursor selection = textCursor();
    if (event->source() == viewport() && selection.hasSelection() && !isReadOnly()) {
        const qsizetype from = selection.selectionStart();
        const qsizetype to = selection.selectionEnd();
        m_drop = Drop{from, to, event->dropAction() == Qt::MoveAction,
                      m_text.piece(textIndex(from), textIndex(to)), documentText(from, to)};
    }
    QPlainTextEdit::dropEvent(event);
    m_drop.reset();
}

void VerbatimTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!m_drop) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Qt's drag carries the selection as plain text, where every break is
    // "\n" and a non-breaking space a space: the drop puts in the selection
    // as it showed, and the change takes its bytes.
    m_drop->insertedAt = textCursor().position(); // the drop point, the selection out if moved
    QMimeData shown;
    shown.setText(m_drop->shown);
    QPlainTextEdit::insertFromMimeData(&shown);
}

// Takes back the edits of the steps the document undid, or makes again
// those of the steps it redid, and says whether the text then shows what
// the document holds where it changed.
bool VerbatimTextEdit::replay(bool undo, int undoSteps, qsizetype from, qsizetype to)
{
    while (undo && m_editsDone > 0 && m_edits[m_editsDone - 1].undoSteps > undoSteps) {
        const Edit &edit = m_edits[--m_editsDone];
        if (edit.position + edit.added > shownPositions())
            return false;
        replaceShown(edit.position, edit.added, edit.before);
    }
    while (!undo && m_editsDone < m_edits.size() && m_edits[m_editsDone].undoSteps <= undoSteps) {
        const Edit &edit = m_edits[m_editsDone++];
        if (edit.position + edit.removed > shownPositions())
            return false;
        replaceShown(edit.position, edit.removed, edit.after);
    }
    return shownPositions() == document()->characterCount() - 1 && from <= to
        && documentForm(textIndex(from), textIndex(to)) == documentText(from, to);
}

void VerbatimTextEdit::replaceShown(qsizetype position, qsizetype length, const PartlyShownText::Piece &with)
{
    const qsizetype from = textIndex(position);
    m_text.replace(from, textIndex(position + length) - from, with);

    // The breaks that stood for "\r\n" in the replaced part go, those after
    // it move, and those of `with` come. (An edit makes none: a lone "\r"
    // and a "\n" brought together stay two.)
    std::vector<qsizetype> crlfs;
    for (qsizetype i = 1; i < with.text.size(); ++i) {
        if (m_text.isCrlfAt(from + i))
            crlfs.push_back(position + i - 1 - qsizetype(crlfs.size()));
    }
    const qsizetype shift = with.text.size() - qsizetype(crlfs.size()) - length;
    const auto first = std::lower_bound(m_crlfAt.begin(), m_crlfAt.end(), position);
    const auto last = std::lower_bound(first, m_crlfAt.end(), position + length);
    for (auto it = last; it != m_crlfAt.end(); ++it)
        *it += shift;
    m_crlfAt.insert(m_crlfAt.erase(first, last), crlfs.cbegin(), crlfs.cend());
}
