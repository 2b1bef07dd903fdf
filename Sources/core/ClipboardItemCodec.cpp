/*
 * Writes history entries as compact JSON and reads them back without building a QJsonDocument.
 * Writing goes through putItem(), a template run with either of two outputs: Counter gives the
 * exact size, Writer fills a buffer of that size without checking bounds, so the size cached in
 * each entry must be right. Reading is a single pass of Reader over the bytes: it gathers the
 * known keys of an entry as Field values, then item() applies the rules for required keys,
 * defaults and types. Syntax errors end the reading, while a well-formed but unusable entry only
 * spoils the list it is in.
 */
#include "ClipboardItemCodec.h"

#include "PlainJson.h"

#include <QDateTime>
#include <QIODevice>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// --- writing

// Counts what Writer would write, so sizes and output cannot disagree.
struct Counter
{
    qint64 n = 0;
    void put(char) { ++n; }
    void put(const char *, qsizetype length) { n += length; }
    // One byte for each unit holds only because callers pass plain ASCII runs.
    void putAscii(const char16_t *, qsizetype length) { n += length; }
    qint64 mark() const { return n; }
    void repeat(qint64 from, qint64 to) { n += to - from; }
};

// Has no end pointer: the buffer must hold at least what Counter counts for the same calls.
struct Writer
{
    char *p;
    void put(char c) { *p++ = c; }
    void put(const char *s, qsizetype length)
    {
        std::memcpy(p, s, size_t(length));
        p += length;
    }
    void putAscii(const char16_t *s, qsizetype length)
    {
        char *const out = p; // a local pointer: the loop is not reloading p at every byte
        for (qsizetype i = 0; i < length; ++i)
            out[i] = char(s[i]);
        p = out + length;
    }
    char *mark() const { return p; }
    // Writes again what was written from `from` to `to`.
    void repeat(const char *from, const char *to)
    {
        std::memcpy(p, from, size_t(to - from));
        p += to - from;
    }
};

// ASCII written as it is: everything from the space up but " and \.
constexpr bool isPlainAscii(char16_t u)
{
    // The delete character 0x7f counts as plain, here as in the vector code below, so both give
    // the same runs.
    return u >= 0x20 && u < 0x80 && u != u'"' && u != u'\\';
}

// Where the run of plain ASCII that starts at `p` ends. Copied texts are
// mostly such runs: eight units are looked at at once where the CPU can.
const char16_t *plainAsciiEnd(const char16_t *p, const char16_t *const end)
{
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi16(0x20);
    // A unit is plain when unit - 0x20 is at most 0x5f; the saturating subtraction then leaves 0.
    // For 'A' it is 0x21, which gives 0. For a line feed it is 0xffea, which leaves 0xff8b.
    const __m128i span = _mm_set1_epi16(0x7f - 0x20);
    const __m128i quote = _mm_set1_epi16(u'"');
    const __m128i backslash = _mm_set1_epi16(u'\\');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 8) {
        // The unaligned load is needed because a run can start at any unit of the string.
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Below the space the difference wraps around and is out of the span too.
        const __m128i outside = _mm_subs_epu16(_mm_sub_epi16(units, space), span);
        const __m128i escaped = _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash));
        const __m128i plain = _mm_andnot_si128(escaped, _mm_cmpeq_epi16(outside, zero));
        // The mask has one bit per byte, so two per unit. With a quote as the third unit, bits 4
        // and 5 are clear, countr_zero(~mask) is 4, and half of it is index 2, the quote itself.
        const unsigned mask = unsigned(_mm_movemask_epi8(plain));
        if (mask != 0xffff)
            return p + std::countr_zero(~mask) / 2;
        p += 8;
    }
#endif
    // Takes the last units, fewer than eight, or the whole run where there is no SSE2.
    while (p != end && isPlainAscii(*p))
        ++p;
    return p;
}

// Writes the characters unescaped, so it suits only fixed words, keys and brackets that need no
// escaping.
template<typename Out>
void putLiteral(Out &out, const char *s)
{
    out.put(s, qsizetype(std::strlen(s)));
}

// \uXXXX, in lower case like QJsonDocument.
template<typename Out>
void putEscapedUnit(Out &out, char16_t u)
{
    static const char hex[] = "0123456789abcdef";
    const char escaped[6] = {'\\', 'u', hex[(u >> 12) & 0xf], hex[(u >> 8) & 0xf], hex[(u >> 4) & 0xf], hex[u & 0xf]};
    out.put(escaped, 6);
}

// A JSON string as QJsonDocument writes it: UTF-8, with ", \ and the
// control characters escaped, and a lone surrogate as \uXXXX.
template<typename Out>
void putString(Out &out, QStringView s)
{
    out.put('"');
    const char16_t *p = s.utf16();
    const char16_t *const end = p + s.size();
    // Each round copies one plain run and then encodes one character that is not plain. Every path
    // takes at least that one unit, so the loop ends.
    while (p != end) {
        const char16_t *const run = p;
        p = plainAsciiEnd(p, end);
        if (p != run)
            out.putAscii(run, p - run);
        if (p == end)
            break;
        const char16_t u = *p++;
        if (u < 0x80) {
            char letter = 0; // the two-character escapes
            switch (u) {
            case u'"': letter = '"'; break;
            case u'\\': letter = '\\'; break;
            case u'\b': letter = 'b'; break;
            case u'\f': letter = 'f'; break;
            case u'\n': letter = 'n'; break;
            case u'\r': letter = 'r'; break;
            case u'\t': letter = 't'; break;
            }
            if (letter) {
                const char escaped[2] = {'\\', letter};
                out.put(escaped, 2);
            } else {
                putEscapedUnit(out, u);
            }
        } else if (u < 0x800) {
            // Two bytes carry 5 and 6 bits: U+00E9 gives 0xc3 0xa9.
            const char bytes[2] = {char(0xc0 | (u >> 6)), char(0x80 | (u & 0x3f))};
            out.put(bytes, 2);
        } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
            // The low half is taken here as well, so a pair is written as one character: 0xd83d
            // 0xde00 is U+1F600 and becomes f0 9f 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            const char bytes[4] = {char(0xf0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3f)),
                                   char(0x80 | ((c >> 6) & 0x3f)), char(0x80 | (c & 0x3f))};
            out.put(bytes, 4);
        } else if (QChar::isSurrogate(u)) {
            // UTF-8 has no form for half a pair. The escape keeps the unit, and the reader puts it
            // back unchanged.
            putEscapedUnit(out, u);
        } else {
            const char bytes[3] = {char(0xe0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3f)), char(0x80 | (u & 0x3f))};
            out.put(bytes, 3);
        }
    }
    out.put('"');
}

// A whole number that a double holds exactly is written as an integer, like QJsonDocument does.
QByteArray numberText(double d)
{
    // The limit is 2 to the 53rd, which also keeps the cast to qint64 in range. So 12.0 is written
    // as 12, while 0.5 takes the shortest digits that read back as the same double.
    if (std::trunc(d) == d && std::abs(d) < 9007199254740992.0)
        return QByteArray::number(qint64(d));
    return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

// The comma goes in front of each key but the first. As createdAt is always written and comes
// first, an optional key can be left out later without a stray comma.
template<typename Out>
void putKey(Out &out, const char *key, bool first = false)
{
    if (!first)
        out.put(',');
    out.put('"');
    putLiteral(out, key);
    out.put("\":", 2);
}

template<typename Out>
void putOptionalString(Out &out, const char *key, const std::optional<QString> &value)
{
    // A value that is absent leaves out the key too, whereas an empty string is written as "" and
    // so stays distinct after reading.
    if (!value)
        return;
    putKey(out, key);
    putString(out, *value);
}

// Counter and Writer both run this code, which is what keeps sizes and output equal. It must write
// the same for the same entry each time, with nothing depending on the output type.
template<typename Out>
void putItem(Out &out, const ClipboardItem &item)
{
    // The keys in QJsonObject's order, so the bytes match toJson()'s.
    out.put('{');
    putKey(out, "createdAt", true);
    const QByteArray date = numberText(PlainJson::secondsSinceReferenceDate(item.createdAt()));
    out.put(date.constData(), date.size());
    putKey(out, "favorite");
    putLiteral(out, item.favorite() ? "true" : "false");
    putKey(out, "fileURLs");
    out.put('[');
    for (qsizetype i = 0; i < item.fileURLs().size(); ++i) {
        if (i > 0)
            out.put(',');
        putString(out, item.fileURLs().at(i));
    }
    out.put(']');
    putOptionalString(out, "html", item.html());
    putKey(out, "id");
    putString(out, PlainJson::uuidText(item.id()));
    putOptionalString(out, "imagePath", item.imagePath());
    putKey(out, "kind");
    putString(out, rawValue(item.kind()));
    putKey(out, "note");
    putString(out, item.note());
    putKey(out, "pinned");
    putLiteral(out, item.pinned() ? "true" : "false");
    putOptionalString(out, "rtfPath", item.rtfPath());
    putKey(out, "source");
    putString(out, item.source());
    putKey(out, "text");
    // The marks are a count in Counter and a pointer in Writer, hence auto. They enclose the
    // quotes, so the range can be repeated as a complete JSON string.
    const auto textFrom = out.mark();
    putString(out, item.text());
    const auto textTo = out.mark();
    putKey(out, "title");
    // A copied text is its own title (one string, shared): escaped once, copied.
    if (item.title() == item.text())
        out.repeat(textFrom, textTo);
    else
        putString(out, item.title());
    out.put('}');
}

QByteArray encode(const QList<ClipboardItem> &items, const char *head, const char *tail)
{
    // Adds the brackets, one comma between neighbours and the cached sizes. Three entries in a
    // plain list need 2 + 2 bytes beside their own.
    qint64 size = qint64(std::strlen(head) + std::strlen(tail)) + (items.isEmpty() ? 0 : items.size() - 1);
    for (const ClipboardItem &item : items)
        size += item.encodedSize();
    // The bytes can stay uninitialized because the writing below fills every one of them.
    QByteArray out(size, Qt::Uninitialized);
    Writer writer{out.data()};
    putLiteral(writer, head);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            writer.put(',');
        putItem(writer, items.at(i));
    }
    putLiteral(writer, tail);
    // Fails when the cached size of an entry is off, for instance after a new setter that does not
    // adjust it. Builds without assertions do not check this.
    Q_ASSERT(writer.p == out.data() + out.size());
    return out;
}

// --- reading

// A value of one of the entry's keys, as read.
struct Field
{
    // Absent is the state before any key was seen. An explicit null is kept apart from it here but
    // treated alike by missing().
    enum class Type { Absent, Null, Bool, Number, String, Array, Object };
    Type type = Type::Absent;
    bool boolean = false;
    double number = 0;
    QString string;
    QStringList strings;
    bool allStrings = true; // Array: every element a string
    // Points into the document being read, so it is valid only as long as those bytes are.
    const char *raw = nullptr; // String: its bytes in the document, quotes included
    qsizetype rawSize = 0;

    bool missing() const { return type == Type::Absent || type == Type::Null; }
};

// The values serve as indexes into the fields of an entry and into the names in keyOf(), so both
// lists need the same order. The last value, count, gives their length.
enum class Key { createdAt, favorite, fileURLs, html, id, imagePath, kind, note, pinned, rtfPath, source, text, title, count };

constexpr int maxDepth = 1024; // as QJsonDocument

} // namespace

// Reads by recursive descent with m_p as the only position. It keeps pointers into the bytes it is
// given, which must outlive it; the strings it returns are copies. After a syntax error m_ok is
// false and the position means nothing, so callers stop there.
class ClipboardItemCodec::Reader
{
public:
    Reader(const QByteArray &json) : m_p(json.constData()), m_end(json.constData() + json.size())
    {
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xef\xbb\xbf", 3) == 0) // a byte-order mark, as QJsonDocument allows
            m_p += 3;
    }

    // One array of entries, alone in the document.
    std::optional<QList<ClipboardItem>> list()
    {
        std::optional<QList<ClipboardItem>> items = entries();
        // Anything but white space after the array fails the document. A bad entry needs no test
        // here, as the list is then already nullopt.
        if (!m_ok || !atEnd())
            return std::nullopt;
        return items;
    }

    // One object whose last "items" key holds an array of entries.
    std::optional<QList<ClipboardItem>> envelope()
    {
        std::optional<QList<ClipboardItem>> items;
        // Tells a document without the key from one whose list was unusable. Either way the result
        // is nullopt, and so it is for an empty object.
        bool seen = false;
        skipSpace();
        if (!consume('{'))
            return std::nullopt;
        skipSpace();
        if (!consume('}')) {
            do {
                skipSpace();
                QString key;
                if (!string(&key) || !colon())
                    return std::nullopt;
                skipSpace();
                if (key == u"items") {
                    seen = true;
                    // A value that is not an array is still checked and passed over, because a
                    // later "items" key may replace it.
                    items = peek() == '[' ? entries() : (skipValue(0), std::nullopt);
                } else {
                    skipValue(0);
                }
                if (!m_ok)
                    return std::nullopt;
                skipSpace();
            } while (consume(','));
            if (!consume('}'))
                return std::nullopt;
        }
        if (!seen || !atEnd())
            return std::nullopt;
        return items;
    }

private:
    // An array of entries. Syntax errors end everything (m_ok false); a
    // readable document with a bad entry gives nullopt.
    std::optional<QList<ClipboardItem>> entries()
    {
        skipSpace();
        if (!consume('[')) {
            m_ok = false;
            return std::nullopt;
        }
        QList<ClipboardItem> items;
        bool good = true;
        skipSpace();
        if (consume(']'))
            return items;
        do {
            skipSpace();
            std::optional<ClipboardItem> item = entry();
            if (!m_ok)
                return std::nullopt;
            // After the first bad entry the rest is parsed but no longer kept. The position must
            // still reach the closing bracket, so that what follows the array can be read.
            if (good && item)
                items.append(std::move(*item));
            else
                good = false;
            skipSpace();
        } while (consume(','));
        if (!consume(']')) {
            m_ok = false;
            return std::nullopt;
        }
        if (!good)
            return std::nullopt;
        return items;
    }

    // One entry: any JSON value, which must be an object with the entry's keys.
    std::optional<ClipboardItem> entry()
    {
        if (peek() != '{') {
            // At the end of the input peek() gives a null character, which skipValue() rejects as
            // a number, so a missing entry is a syntax error and not just a bad entry.
            skipValue(1);
            return std::nullopt;
        }
        ++m_p;
        // Fresh for every entry, so a key missing here cannot take its value from the entry
        // before.
        Field fields[int(Key::count)];
        skipSpace();
        if (!consume('}')) {
            do {
                skipSpace();
                QString name;
                if (!string(&name) || !colon()) {
                    m_ok = false;
                    return std::nullopt;
                }
                skipSpace();
                // Keys that are not known are skipped with their values, provided these are valid
                // JSON.
                const std::optional<Key> key = keyOf(name);
                if (key)
                    field(fields[int(*key)], *key);
                else
                    skipValue(1);
                if (!m_ok)
                    return std::nullopt;
                skipSpace();
            } while (consume(','));
            if (!consume('}')) {
                m_ok = false;
                return std::nullopt;
            }
        }
        return item(fields);
    }

    static std::optional<Key> keyOf(const QString &name)
    {
        static const char *const names[] = {"createdAt", "favorite", "fileURLs", "html", "id", "imagePath", "kind",
                                            "note", "pinned", "rtfPath", "source", "text", "title"};
        for (int i = 0; i < int(Key::count); ++i) {
            if (name == QLatin1String(names[i]))
                return Key(i);
        }
        return std::nullopt;
    }

    // Reads the value of a known key (the last of repeated keys counts).
    void field(Field &f, Key key)
    {
        // Clears what an earlier key of the same name left. Without it a second "fileURLs" would
        // append to the first list.
        f = Field();
        switch (peek()) {
        case '"': {
            f.type = Field::Type::String;
            f.raw = m_p;
            // A title that repeats the text (every captured text) shares its string.
            const Field &text = m_lastText;
            // Compares the undecoded bytes with both quotes, so a title that merely starts with
            // the text does not match: "ab" and "abc" differ at the closing quote. Equal bytes
            // decode to equal strings, so a text remembered from an earlier entry does no harm.
            if (key == Key::title && text.raw && stringEquals(text.raw, text.rawSize)) {
                f.string = text.string;
                f.rawSize = text.rawSize;
                m_p += text.rawSize;
                return;
            }
            if (!string(&f.string)) {
                m_ok = false;
                return;
            }
            f.rawSize = m_p - f.raw;
            // Remembered for the title that follows; putItem() writes these two keys next to each
            // other.
            if (key == Key::text)
                m_lastText = f;
            return;
        }
        case '[': {
            f.type = Field::Type::Array;
            ++m_p;
            skipSpace();
            if (consume(']'))
                return;
            do {
                skipSpace();
                // After the first element that is not a string the others are only checked for
                // syntax. The array then fails in item(), as a wrong type and not as a syntax
                // error.
                if (f.allStrings && peek() == '"') {
                    QString s;
                    if (!string(&s)) {
                        m_ok = false;
                        return;
                    }
                    f.strings.append(s);
                } else {
                    f.allStrings = false;
                    skipValue(2);
                    if (!m_ok)
                        return;
                }
                skipSpace();
            } while (consume(','));
            if (!consume(']'))
                m_ok = false;
            return;
        }
        case '{':
            f.type = Field::Type::Object;
            skipValue(1);
            return;
        case 't':
        case 'f':
            // The first letter settles the type, and literal() then requires the whole word, so a
            // cut-off "tru" is a syntax error.
            f.type = Field::Type::Bool;
            f.boolean = peek() == 't';
            m_ok = literal(f.boolean ? "true" : "false");
            return;
        case 'n':
            f.type = Field::Type::Null;
            m_ok = literal("null");
            return;
        // Whatever starts no other value has to be a number. Stray characters and the end of the
        // input fail in number().
        default:
            f.type = Field::Type::Number;
            m_ok = number(&f.number);
        }
    }

    bool stringEquals(const char *raw, qsizetype size) const
    {
        return m_end - m_p >= size && std::memcmp(m_p, raw, size_t(size)) == 0;
    }

    // The rules of ClipboardItem::fromJson() on the fields read.
    static std::optional<ClipboardItem> item(const Field *fields);

    // --- JSON syntax
    char peek() const { return m_p != m_end ? *m_p : '\0'; }
    bool consume(char c)
    {
        if (m_p != m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool atEnd()
    {
        skipSpace();
        return m_p == m_end;
    }
    bool colon()
    {
        skipSpace();
        return consume(':');
    }
    // Looks only at the word itself. In "truex" the x is left over and fails where the caller
    // expects a comma or a closing bracket.
    bool literal(const char *word)
    {
        const size_t n = std::strlen(word);
        if (size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            return false;
        m_p += n;
        return true;
    }

    // Any value, checked and dropped.
    void skipValue(int depth)
    {
        // The function calls itself for each nested array or object, so this limit also bounds the
        // use of the stack.
        if (depth > maxDepth) {
            m_ok = false;
            return;
        }
        switch (peek()) {
        case '"':
            m_ok = string(nullptr);
            return;
        case '[':
        case '{': {
            const bool object = *m_p++ == '{';
            const char close = object ? '}' : ']';
            skipSpace();
            if (consume(close))
                return;
            do {
                skipSpace();
                // Objects differ from arrays only in the key and colon before each value, so one
                // loop serves both.
                if (object && (!string(nullptr) || !colon())) {
                    m_ok = false;
                    return;
                }
                skipSpace();
                skipValue(depth + 1);
                if (!m_ok)
                    return;
                skipSpace();
            } while (consume(','));
            m_ok = consume(close);
            return;
        }
        case 't':
            m_ok = literal("true");
            return;
        case 'f':
            m_ok = literal("false");
            return;
        case 'n':
            m_ok = literal("null");
            return;
        default:
            m_ok = number(nullptr);
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, within the range of a double.
    bool number(double *out)
    {
        // m_p moves only when the whole number is good. In "01" just the 0 is taken, and the 1
        // then fails in the caller.
        const char *start = m_p;
        const char *p = m_p;
        auto digits = [&] {
            const char *from = p;
            while (p != m_end && *p >= '0' && *p <= '9')
                ++p;
            return p != from;
        };
        if (p != m_end && *p == '-')
            ++p;
        if (p != m_end && *p == '0')
            ++p;
        else if (!digits())
            return false;
        if (p != m_end && *p == '.') {
            ++p;
            if (!digits())
                return false;
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != m_end && (*p == '+' || *p == '-'))
                ++p;
            if (!digits())
                return false;
        }
        double value = 0;
        // The scan above has settled the syntax, so forms such as inf, which from_chars would
        // accept, never get here. A value too large for a double, such as 1e999, comes back as an
        // error.
        const std::from_chars_result r = std::from_chars(start, p, value);
        if (r.ec != std::errc() || r.ptr != p || !std::isfinite(value))
            return false;
        if (out)
            *out = value;
        m_p = p;
        return true;
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // A string in strict UTF-8; `out` null only checks it.
    bool string(QString *out)
    {
        if (!consume('"'))
            return false;
        // Find the end first: the text is never longer in UTF-16 units than in bytes.
        const char *close = m_p;
        // A quote ends the string when an even number of backslashes stands before it. After one
        // backslash it is escaped and the search goes on; after two, they are an escaped backslash
        // and the quote is the end. The count stops at the start of the string.
        for (;;) {
            close = static_cast<const char *>(std::memchr(close, '"', size_t(m_end - close)));
            if (!close)
                return false;
            const char *b = close;
            while (b != m_p && b[-1] == '\\')
                --b;
            if ((close - b) % 2 == 0)
                break; // not escaped
            ++close;
        }
        const char *p = m_p;
        char16_t *dst = nullptr;
        if (out) {
            // The largest size that can be needed, set once so that the loop writes through a
            // plain pointer without growing the string. A two-byte character takes one unit, a
            // four-byte one takes two, and an escape is longer than its result.
            out->resize(close - m_p);
            dst = reinterpret_cast<char16_t *>(out->data());
        }
        char16_t *const begin = dst;
        p = m_p;
        auto push = [&](char16_t u) {
            if (dst)
                *dst++ = u;
        };
        while (p != close) {
            // Copies runs of ASCII quickly. When the string is only checked there is nothing to
            // copy, and the code below goes through it byte by byte.
            if (dst) {
                while (p != close && uchar(*p) < 0x80 && *p != '\\')
                    *dst++ = char16_t(uchar(*p++));
                if (p == close)
                    break;
            }
            const uchar c = uchar(*p);
            if (c < 0x80) {
                ++p;
                if (c != '\\') {
                    push(c);
                    continue;
                }
                // There is always a byte to read after the backslash: a backslash right before the
                // closing quote would have made that quote an escaped one.
                switch (*p++) {
                case '"': push(u'"'); break;
                case '\\': push(u'\\'); break;
                case '/': push(u'/'); break;
                case 'b': push(u'\b'); break;
                case 'f': push(u'\f'); break;
                case 'n': push(u'\n'); break;
                case 'r': push(u'\r'); break;
                case 't': push(u'\t'); break;
                case 'u': {
                    if (close - p < 4)
                        return false;
                    int unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int h = hexValue(p[i]);
                        if (h < 0)
                            return false;
                        unit = unit * 16 + h;
                    }
                    p += 4;
                    // Each escape gives one unit. A pair written as two escapes becomes one
                    // character by standing side by side, and a lone half is kept.
                    push(char16_t(unit));
                    break;
                }
                default:
                    return false;
                }
                continue;
            }
            // Multi-byte UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
            int length;
            char32_t code;
            // The range allowed for the second byte, narrower after four lead bytes. After e0 it
            // starts at a0, which excludes overlong forms; after ed it ends at 9f, which excludes
            // surrogates; f0 and f4 are limited in the same way.
            uchar min2 = 0x80, max2 = 0xbf;
            if (c >= 0xc2 && c <= 0xdf) {
                length = 2;
                code = c & 0x1f;
            } else if (c >= 0xe0 && c <= 0xef) {
                length = 3;
                code = c & 0x0f;
                if (c == 0xe0)
                    min2 = 0xa0;
                else if (c == 0xed)
                    max2 = 0x9f;
            } else if (c >= 0xf0 && c <= 0xf4) {
                length = 4;
                code = c & 0x07;
                if (c == 0xf0)
                    min2 = 0x90;
                else if (c == 0xf4)
                    max2 = 0x8f;
            } else {
                return false;
            }
            if (close - p < length)
                return false;
            for (int i = 1; i < length; ++i) {
                const uchar b = uchar(p[i]);
                if (i == 1 ? (b < min2 || b > max2) : (b & 0xc0) != 0x80)
                    return false;
                // Every further byte adds six bits: e2 82 ac goes from 0x02 to 0x82 to 0x20ac.
                code = (code << 6) | (b & 0x3f);
            }
            p += length;
            if (code > 0xffff) {
                push(QChar::highSurrogate(code));
                push(QChar::lowSurrogate(code));
            } else {
                push(char16_t(code));
            }
        }
        // Cuts the string from its largest size to the units really written.
        if (out)
            out->truncate(dst - begin);
        m_p = close + 1;
        return true;
    }

    const char *m_p;
    const char *const m_end;
    // False after a syntax error. Several functions assign it instead of combining it with the old
    // value, so it has to be tested after each nested read, before the next one could set it to
    // true again.
    bool m_ok = true;
    Field m_lastText; // the last "text" read, for a "title" that repeats it
};

// Judges an entry whose syntax was fine, so a failure here returns nullopt and leaves m_ok alone.
// A change to a rule has to be made in ClipboardItem::fromJson() as well.
std::optional<ClipboardItem> ClipboardItemCodec::Reader::item(const Field *fields)
{
    auto at = [&](Key key) -> const Field & { return fields[int(key)]; };
    auto isString = [&](Key key) { return at(key).type == Field::Type::String; };
    // A string that may be absent or null: the fallback then; any other type fails.
    auto stringOr = [&](Key key, const QString &fallback) -> std::optional<QString> {
        if (at(key).missing())
            return fallback;
        if (!isString(key))
            return std::nullopt;
        return at(key).string;
    };
    // An absent key and a wrong type look different only through ok, which turns false for the
    // wrong type and is never set back to true.
    auto optionalString = [&](Key key, bool &ok) -> std::optional<QString> {
        if (at(key).missing())
            return std::nullopt;
        ok = ok && isString(key);
        return at(key).string;
    };

    // These three have no default: absent, null or another type fails the entry.
    if (!isString(Key::id) || !isString(Key::kind) || !isString(Key::title))
        return std::nullopt;
    const std::optional<QUuid> id = PlainJson::parseUuid(at(Key::id).string);
    const std::optional<ClipKind> kind = clipKindFromRawValue(at(Key::kind).string);
    if (!id || !kind)
        return std::nullopt;
    const std::optional<QString> text = stringOr(Key::text, QString());
    const std::optional<QString> source = stringOr(Key::source, ClipboardItem::unknownSource());
    const std::optional<QString> note = stringOr(Key::note, QString());
    bool ok = text && source && note;
    const std::optional<QString> imagePath = optionalString(Key::imagePath, ok);
    const std::optional<QString> html = optionalString(Key::html, ok);
    std::optional<QString> rtfPath = optionalString(Key::rtfPath, ok);
    if (rtfPath && ClipboardItem::isBrokenRtfPath(*rtfPath))
        rtfPath.reset();

    QStringList fileURLs;
    if (!at(Key::fileURLs).missing()) {
        // One element that is not a string fails the entry, not just the list of files.
        ok = ok && at(Key::fileURLs).type == Field::Type::Array && at(Key::fileURLs).allStrings;
        fileURLs = at(Key::fileURLs).strings;
    }
    QDateTime createdAt;
    if (at(Key::createdAt).missing()) {
        createdAt = QDateTime::currentDateTimeUtc();
    } else if (at(Key::createdAt).type == Field::Type::Number) {
        createdAt = PlainJson::dateFromSecondsSinceReferenceDate(at(Key::createdAt).number).value_or(QDateTime());
    } else {
        ok = false;
    }
    auto flag = [&](Key key) {
        if (at(key).missing())
            return false;
        ok = ok && at(key).type == Field::Type::Bool;
        return at(key).boolean;
    };
    const bool favorite = flag(Key::favorite);
    const bool pinned = flag(Key::pinned);
    // All wrong types gather in ok up to here, so no entry is built from a partly usable object.
    if (!ok)
        return std::nullopt;
    // The constructor counts the encoded size from these values, with defaults filled in and a
    // broken RTF path already removed. It also makes a random id, which the stored one replaces.
    ClipboardItem item(*kind, at(Key::title).string, *text, imagePath, html, rtfPath, fileURLs, *source, createdAt,
                       favorite, *note, pinned);
    item.m_id = *id; // the id's text has one length: the size stays
    return item;
}

// The quotes are included: an empty text has 2 bytes, and the single character U+00E9 has 4.
qint64 ClipboardItemCodec::stringSize(QStringView text)
{
    Counter counter;
    putString(counter, text);
    return counter.n;
}

// A full pass over all the strings of the entry. That is why the result is cached in the entry and
// adjusted by its setters.
qint64 ClipboardItemCodec::encodedSize(const ClipboardItem &item)
{
    Counter counter;
    putItem(counter, item);
    return counter.n;
}

// Adds up cached sizes and encodes nothing, so it costs one addition per entry however long the
// texts are.
qint64 ClipboardItemCodec::listSize(const QList<ClipboardItem> &items)
{
    qint64 size = listOverhead(items.size());
    for (const ClipboardItem &item : items)
        size += item.encodedSize();
    return size;
}

QByteArray ClipboardItemCodec::encodeList(const QList<ClipboardItem> &items)
{
    return encode(items, "[", "]");
}

// Puts out the same bytes as encodeList() but holds just one encoded entry in memory at a time. A
// short write counts as failure, and what was written before it stays in the device.
bool ClipboardItemCodec::writeList(QIODevice &out, const QList<ClipboardItem> &items)
{
    QByteArray entry; // one buffer for every entry, as large as the largest
    if (out.write("[", 1) != 1)
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0 && out.write(",", 1) != 1)
            return false;
        // Must come before the Writer is made: resizing can move the buffer, and the Writer relies
        // on its having exactly this size.
        entry.resize(items.at(i).encodedSize());
        Writer writer{entry.data()};
        putItem(writer, items.at(i));
        if (out.write(entry) != entry.size())
            return false;
    }
    return out.write("]", 1) == 1;
}

QByteArray ClipboardItemCodec::encodeEnvelope(const QList<ClipboardItem> &items)
{
    return encode(items, "{\"items\":[", "]}");
}

std::optional<QList<ClipboardItem>> ClipboardItemCodec::decodeList(const QByteArray &json)
{
    // The Reader lives only for this call, so its pointers into json do not outlast the bytes.
    return Reader(json).list();
}

std::optional<QList<ClipboardItem>> ClipboardItemCodec::decodeEnvelope(const QByteArray &json)
{
    return Reader(json).envelope();
}
