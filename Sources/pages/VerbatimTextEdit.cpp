#include "VerbatimTextEdit.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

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

VerbatimTextEdit::VerbatimTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::contentsChange, this, &VerbatimTextEdit::applyChange);
}

void VerbatimTextEdit::setText(const QString &text)
{
    m_text = PartlyShownText(text, shownLength(text));
    m_crlfAt.clear();
    for (qsizetype i = 0; i + 1 < m_text.shownEnd(); ++i) {
        if (m_text.isCrlfAt(i + 1)) {
            m_crlfAt.push_back(i - qsizetype(m_crlfAt.size()));
            ++i;
        }
    }
    QString shown = m_text.shown();
    if (isCut() && isReadOnly())
        shown += QChar(0x2026);
    m_settingText = true;
    setPlainText(shown);
    m_settingText = false;
}

qsizetype VerbatimTextEdit::textIndex(qsizetype position) const
{
    const auto before = std::lower_bound(m_crlfAt.cbegin(), m_crlfAt.cend(), position) - m_crlfAt.cbegin();
    return position + before;
}

void VerbatimTextEdit::applyChange(int position, int removed, int added)
{
    if (m_settingText || isReadOnly())
        return;
    const qsizetype oldLength = m_text.shownEnd() - qsizetype(m_crlfAt.size());
    const qsizetype newLength = document()->characterCount() - 1; // without the closing paragraph end
    qsizetype from = position;
    qsizetype oldTo = std::min<qsizetype>(qsizetype(position) + removed, oldLength);
    qsizetype newTo = std::min<qsizetype>(qsizetype(position) + added, newLength);
    if (from > oldTo || from > newTo || newTo - oldTo != newLength - oldLength) {
        // A change reported loosely: compare all of it.
        from = 0;
        oldTo = oldLength;
        newTo = newLength;
    }

    QTextCursor cursor(document());
    cursor.setPosition(int(from));
    cursor.setPosition(int(newTo), QTextCursor::KeepAnchor);
    const QString now = cursor.selectedText(); // keeps U+00A0 and U+2028; breaks are U+2029
    const qsizetype textFrom = textIndex(from);
    const QString before = documentForm(textFrom, textIndex(oldTo));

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
        return;

    const qsizetype changeFrom = from + head;
    const qsizetype changeTo = oldTo - tail;
    QString inserted = now.mid(head, now.size() - head - tail);
    inserted.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const qsizetype replaceFrom = textIndex(changeFrom);
    const qsizetype replaceTo = textIndex(changeTo);
    m_text.replace(replaceFrom, replaceTo - replaceFrom, inserted);

    // The breaks that stood for "\r\n" in the replaced part are gone; those after it move.
    // (No new one is made: a lone "\r" and a "\n" brought together stay two.)
    const auto first = std::lower_bound(m_crlfAt.begin(), m_crlfAt.end(), changeFrom);
    const auto last = std::lower_bound(first, m_crlfAt.end(), changeTo);
    const qsizetype shift = inserted.size() - (changeTo - changeFrom);
    for (auto it = last; it != m_crlfAt.end(); ++it)
        *it += shift;
    m_crlfAt.erase(first, last);
    Q_EMIT textEdited();
}
