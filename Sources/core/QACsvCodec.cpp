#include "QACsvCodec.h"

#include <vector>

namespace {

const QString yes = QStringLiteral("是");
const QString no = QStringLiteral("否");

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

QString withoutOuterQuotes(QStringView field)
{
    qsizetype start = 0;
    qsizetype end = field.size();
    while (start < end && field.at(start) == u'"')
        ++start;
    while (end > start && field.at(end - 1) == u'"')
        --end;
    return field.mid(start, end - start).toString();
}

// Splits the text into records of fields. Where a quoted field ends is found
// through a table built once, so malformed quoting costs no rescans.
//
// A quoted field may run over line breaks, as spreadsheets write a cell of
// several lines. In a hand-made list a stray opening quote would then
// swallow every line up to the next stray quote, so such a field is kept
// whole only when its record has as many fields as the header (at least
// two: written by a program, every record has), or when no line inside it
// after the first holds a comma (no line that could be an entry is
// swallowed). Otherwise the record's first line is read on its own, quotes
// closing only within that line, and reading goes on line by line.
class CsvReader
{
public:
    explicit CsvReader(const QString &text) : m_text(text)
    {
        if (!text.contains(u'"'))
            return;
        // m_closeFrom[i]: the quote that ends a quoted field whose content
        // starts at or after i in a run of quotes that begins there: the last
        // quote of the first run of odd length. -1 when there is none.
        const qsizetype n = text.size();
        m_closeFrom.assign(n + 1, -1);
        qsizetype run = 0;
        for (qsizetype i = n - 1; i >= 0; --i) {
            m_closeFrom[i] = m_closeFrom[i + 1];
            run = text.at(i) == u'"' ? run + 1 : 0;
            const bool runStart = run > 0 && (i == 0 || text.at(i - 1) != u'"');
            if (runStart && run % 2 == 1)
                m_closeFrom[i] = i + run - 1;
        }
    }

    bool atEnd()
    {
        while (m_pos < m_text.size() && isLineBreak(m_text.at(m_pos)))
            ++m_pos; // empty lines
        return m_pos >= m_text.size();
    }

    // `headerFields`: the header's field count, 0 while reading the header.
    QStringList readRecord(qsizetype headerFields)
    {
        const qsizetype start = m_pos;
        bool swallowsLines = false;
        QStringList fields = readFields(true, &swallowsLines);
        if (swallowsLines && !(headerFields >= 2 && fields.size() == headerFields)) {
            m_pos = start;
            fields = readFields(false, nullptr);
        }
        return fields;
    }

private:
    QStringList readFields(bool acrossLines, bool *swallowsLines)
    {
        QStringList fields;
        for (;;) {
            fields.append(readField(acrossLines, swallowsLines));
            if (m_pos < m_text.size() && m_text.at(m_pos) == u',') {
                ++m_pos;
                continue;
            }
            return fields; // at a line break or the end
        }
    }

    bool endsField(qsizetype i) const
    {
        return i >= m_text.size() || m_text.at(i) == u',' || isLineBreak(m_text.at(i));
    }

    qsizetype closingQuote(qsizetype contentStart) const
    {
        const qsizetype n = m_text.size();
        if (contentStart >= n)
            return -1;
        if (m_text.at(contentStart) != u'"')
            return m_closeFrom[contentStart];
        qsizetype run = 0;
        while (contentStart + run < n && m_text.at(contentStart + run) == u'"')
            ++run;
        if (run % 2 == 1)
            return contentStart + run - 1;
        return m_closeFrom[contentStart + run];
    }

    // The first line break in [from, to), or -1.
    qsizetype lineBreakIn(qsizetype from, qsizetype to) const
    {
        for (qsizetype i = from; i < to; ++i) {
            if (isLineBreak(m_text.at(i)))
                return i;
        }
        return -1;
    }

    QString readField(bool acrossLines, bool *swallowsLines)
    {
        const qsizetype start = m_pos;
        if (start < m_text.size() && m_text.at(start) == u'"') {
            const qsizetype close = closingQuote(start + 1);
            if (close >= 0 && endsField(close + 1)) {
                const qsizetype lineBreak = lineBreakIn(start + 1, close);
                if (lineBreak < 0 || acrossLines) {
                    if (lineBreak >= 0 && QStringView(m_text).mid(lineBreak, close - lineBreak).contains(u','))
                        *swallowsLines = true;
                    m_pos = close + 1;
                    return m_text.mid(start + 1, close - start - 1).replace(QStringLiteral("\"\""), QStringLiteral("\""));
                }
            }
        }
        // Not a well-formed quoted field: everything up to the next comma or line break.
        while (!endsField(m_pos))
            ++m_pos;
        return withoutOuterQuotes(QStringView(m_text).mid(start, m_pos - start));
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    std::vector<qsizetype> m_closeFrom;
};

} // namespace

QString QACsvCodec::header()
{
    return QStringLiteral("问题,答案,别名,关键词,分类,备注,是否启用");
}

QString QACsvCodec::field(const QString &value)
{
    QString escaped = value;
    escaped.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

QString QACsvCodec::row(const QAEntry &entry)
{
    const QStringList fields = {
        field(entry.question), field(entry.answer), field(entry.aliases), field(entry.keywords),
        field(entry.category), field(entry.note), field(entry.enabled ? yes : no),
    };
    return fields.join(u',');
}

QByteArray QACsvCodec::encode(const QList<QAEntry> &entries)
{
    QStringList lines;
    lines.reserve(entries.size() + 1);
    lines.append(header());
    for (const QAEntry &entry : entries)
        lines.append(row(entry));
    return lines.join(u'\n').toUtf8();
}

QList<QAEntry> QACsvCodec::decode(const QString &text, qsizetype limit)
{
    QList<QAEntry> entries;
    CsvReader reader(text);
    qsizetype headerFields = 0;
    while (!reader.atEnd() && (limit < 0 || entries.size() <= limit)) {
        const QStringList f = reader.readRecord(headerFields);
        if (headerFields == 0) {
            headerFields = f.size();
            continue;
        }
        if (f.size() < 2)
            continue;
        entries.append(QAEntry(f.at(0), f.at(1), f.value(2), f.value(3), f.value(4), f.value(5),
                               !(f.size() > 6 && f.at(6) == no)));
    }
    return entries;
}
