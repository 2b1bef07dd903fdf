#pragma once

#include <QString>

#include <vector>

// A text of which a view shows and edits only the beginning, because laying
// out or measuring megabytes takes seconds. Edits change that beginning and
// the rest stays after it as it was, so the whole text is never cut by an edit.
//
// The text is held in the order the view shows it, each line break where the
// user sees it. A lone "\r" and a "\n" that an edit brings together are
// remembered as two breaks, and only the text handed out puts them apart:
// so taking the edit back gives back the bytes as they were.
class PartlyShownText
{
public:
    PartlyShownText() = default;
    // Shows at most `limit` characters of `text`, never cutting a surrogate
    // pair or a "\r\n" in two.
    PartlyShownText(const QString &text, qsizetype limit);

    // The whole text, with no two breaks read as one "\r\n".
    QString text() const;
    // The shown beginning, as the view shows it.
    QString shown() const { return m_text.left(m_shownEnd); }
    QStringView shownView() const { return QStringView(m_text).left(m_shownEnd); }
    qsizetype shownEnd() const { return m_shownEnd; }
    bool isCut() const { return m_shownEnd < m_text.size(); }
    // Whether the "\r" before `i` and the "\n" at `i` (of the shown order) are one line end.
    bool isCrlfAt(qsizetype i) const;

    // A stretch of the shown beginning as it stands: its characters, and
    // where in them a "\r" and the "\n" after it are two breaks.
    struct Piece
    {
        QString text;
        std::vector<qsizetype> apartAt; // ascending, indexes into `text`
    };
    Piece piece(qsizetype from, qsizetype to) const;

    // Puts `with` in place of `length` characters of the shown beginning,
    // starting at `from`. Line breaks that come to stand side by side stay
    // as many as they were: a lone "\r" and a "\n" never become one "\r\n".
    void replace(qsizetype from, qsizetype length, const QString &with) { replace(from, length, Piece{with, {}}); }
    // The same with a piece, which keeps apart what it kept apart when taken.
    void replace(qsizetype from, qsizetype length, const Piece &with);
    // The shown beginning becomes `shown`.
    void setShown(const QString &shown) { replace(0, m_shownEnd, shown); }

private:
    bool crMeetsLfAt(qsizetype i) const;

    QString m_text;
    qsizetype m_shownEnd = 0;
    // Ascending: where a "\r" and the "\n" after it are two breaks an edit brought together.
    std::vector<qsizetype> m_apartAt;
};
