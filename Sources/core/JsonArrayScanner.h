#pragma once

#include <QtGlobal>

// Follows the top level of one JSON array through a stream of bytes, a
// chunk at a time, checking its structure but not its values: where the
// array opens, where each element ends (at the comma or bracket after it)
// and where the array closes. A UTF-8 byte order mark before it is
// skipped, as some editors write one.
class JsonArrayScanner
{
public:
    enum class Event { Open, ElementEnd, Close };

    // Scans `n` bytes that follow those fed before; calls `event(kind, pos)`
    // with each event's position in the whole stream, in order (an element
    // ended by the "]" gives ElementEnd, then Close, at that position). False
    // once the bytes cannot be one JSON array, or when `event` returns false.
    template<typename Visitor>
    bool feed(const char *bytes, qint64 n, Visitor &&event);

    bool isOpen() const { return m_depth > 0 || m_closedAt >= 0; } // the "[" was seen
    bool isClosed() const { return m_closedAt >= 0; }
    qint64 closedAt() const { return m_closedAt; }
    qint64 position() const { return m_pos; }
    qint64 markBytes() const { return m_markBytes; } // of a byte order mark the stream starts with
    qsizetype elementsEnded() const { return m_elements; }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    static constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
    static constexpr qint64 byteOrderMarkSize = sizeof(byteOrderMark) - 1;
    static constexpr int maxDepth = 512;

    char m_open[maxDepth]; // the "[" and "{" not yet closed
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    bool m_inElement = false; // between an element's first byte and the comma or "]" after it
    qsizetype m_elements = 0;
    qint64 m_closedAt = -1;
    qint64 m_pos = 0;
    qint64 m_markBytes = 0;
};

template<typename Visitor>
bool JsonArrayScanner::feed(const char *bytes, qint64 n, Visitor &&event)
{
    for (qint64 i = 0; i < n; ++i, ++m_pos) {
        const char c = bytes[i];
        if (m_pos == m_markBytes && m_pos < byteOrderMarkSize) {
            if (c == byteOrderMark[m_pos]) {
                ++m_markBytes;
                continue;
            }
            if (m_pos > 0)
                return false; // a mark cut short
        }
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
            continue;
        }
        if (isBlank(c))
            continue;
        if (m_closedAt >= 0)
            return false; // something after the array
        if (m_depth == 0) {
            if (c != '[')
                return false;
            m_open[m_depth++] = '[';
            if (!event(Event::Open, m_pos))
                return false;
            continue;
        }
        const bool topLevel = m_depth == 1;
        if (topLevel && c != ',' && c != ']')
            m_inElement = true;
        switch (c) {
        case '"':
            m_inString = true;
            break;
        case '[':
        case '{':
            if (m_depth == maxDepth)
                return false; // deeper than any list of entries
            m_open[m_depth++] = c;
            break;
        case ']':
        case '}':
            if (m_open[m_depth - 1] != (c == ']' ? '[' : '{'))
                return false;
            --m_depth;
            if (topLevel) {
                if (!m_inElement && m_elements > 0)
                    return false; // a comma before the "]"
                m_closedAt = m_pos;
                if (m_inElement) {
                    m_inElement = false;
                    ++m_elements;
                    if (!event(Event::ElementEnd, m_pos))
                        return false;
                }
                if (!event(Event::Close, m_pos))
                    return false;
            }
            break;
        case ',':
            if (topLevel) {
                if (!m_inElement)
                    return false; // an empty place in the array
                m_inElement = false;
                ++m_elements;
                if (!event(Event::ElementEnd, m_pos))
                    return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}
