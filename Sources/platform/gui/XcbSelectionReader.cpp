/*
 * Reads the clipboard over an X connection of its own, waiting for the owner only until a timeout
 * or until stop is set. read asks which targets are offered, then fetches the wanted formats one
 * by one through convert. convert has the owner write into a property of a hidden window, waits
 * for the notice and collects the value with takeProperty; an owner that answers INCR is followed
 * piece by piece in readIncrementally. These transfers share one property and one event queue, so
 * they must not overlap. Atom names learned in one read are kept for the next.
 */
#include "XcbSelectionReader.h"

#include "XcbReply.h"

#include <QElapsedTimer>

#include <algorithm>
#include <poll.h>

using XcbReply::take;

namespace {

const QString plainText = QStringLiteral("text/plain");

// Asked of the server per property request, in 32-bit units (1 MiB).
constexpr quint32 pieceLongs = 256 * 1024;
// Bounds the work an owner can cause with its target list, since each unknown atom costs a name
// request.
constexpr int maxTargets = 1024;

// These X11 text targets are not MIME types; read reports them as text/plain. The comparison is
// case-sensitive.
bool isTextTarget(const QByteArray &name)
{
    return name == "UTF8_STRING" || name == "STRING" || name == "TEXT";
}

} // namespace

std::unique_ptr<XcbSelectionReader> XcbSelectionReader::open()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect reports failure through a connection in an error state, which still has to be
    // released with xcb_disconnect.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem > 1; ++i)
        xcb_screen_next(&it);
    if (!it.data) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // A hidden window of our own receives the owner's answers in its property.
    const xcb_window_t window = xcb_generate_id(connection);
    const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The window is never mapped; it serves as the requestor and holds the property. Property
    // change events are selected because readIncrementally learns of each new piece through them.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection);
    return std::unique_ptr<XcbSelectionReader>(new XcbSelectionReader(connection, window));
}

XcbSelectionReader::XcbSelectionReader(xcb_connection_t *connection, xcb_window_t window)
    : m_connection(connection), m_window(window)
{
}

XcbSelectionReader::~XcbSelectionReader()
{
    xcb_destroy_window(m_connection, m_window);
    xcb_disconnect(m_connection);
}

xcb_atom_t XcbSelectionReader::atom(const char *name)
{
    return XcbReply::internAtom(m_connection, m_atoms, name);
}

// formats lists what the owner offers, whether wanted or not; data holds only wanted formats. A
// format that is offered but could not be fetched is present with empty bytes, one that is not
// offered has no entry. Without an owner or a target list both stay empty.
XcbSelectionReader::Result XcbSelectionReader::read(const QStringList &wanted, const std::atomic_bool &stop)
{
    Result result;
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    xcb_generic_error_t *error = nullptr;
    const auto owner = take(xcb_get_selection_owner_reply(
                                m_connection, xcb_get_selection_owner(m_connection, clipboard), &error),
                            error);
    if (!owner || owner->owner == XCB_NONE)
        return result; // nobody owns it: an empty clipboard, at once

    const std::optional<QByteArray> list = convert(atom("TARGETS"), stop);
    if (!list)
        return result;
    // Points into list's buffer, so list must outlive it. The count rounds down: 18 bytes give
    // four atoms and the last two bytes are ignored.
    const auto *atoms = reinterpret_cast<const xcb_atom_t *>(list->constData());
    const qsizetype count = std::min<qsizetype>(list->size() / qsizetype(sizeof(xcb_atom_t)), maxTargets);
    // Names not known yet are asked for all at once, then collected.
    std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
    for (qsizetype i = 0; i < count; ++i) {
        if (atoms[i] != XCB_ATOM_NONE && !m_names.contains(atoms[i]))
            asked.emplace_back(atoms[i], xcb_get_atom_name(m_connection, atoms[i]));
    }
    // Every cookie's reply is collected here. An atom whose name could not be had stays out of
    // m_names and is skipped below because its name is empty.
    for (const auto &[target, cookie] : asked) {
        error = nullptr;
        const auto reply = take(xcb_get_atom_name_reply(m_connection, cookie, &error), error);
        if (reply) {
            const QByteArray name(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
            m_names.insert(target, name);
            // Fills the cache behind atom() as well, which saves a later request for the same
            // name.
            m_atoms.insert(name, target);
        }
    }
    QHash<QString, xcb_atom_t> offered; // atom name -> target
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray name = m_names.value(atoms[i]);
        if (name.isEmpty())
            continue;
        offered.insert(QString::fromLatin1(name), atoms[i]);
        // Targets UTF8_STRING, STRING and image/png give the formats text/plain and image/png: the
        // text targets fold into one entry, but offered keeps each under its own name.
        const QString format = isTextTarget(name) ? plainText : QString::fromLatin1(name);
        if (!result.formats.contains(format))
            result.formats.append(format);
    }

    // Matches without regard to case but returns the owner's own spelling, which later becomes the
    // key in data.
    const auto offeredAs = [&](const QString &format) -> std::optional<std::pair<QString, xcb_atom_t>> {
        for (auto it = offered.cbegin(); it != offered.cend(); ++it) {
            if (it.key().compare(format, Qt::CaseInsensitive) == 0)
                return std::make_pair(it.key(), it.value());
        }
        return std::nullopt;
    };
    for (const QString &format : wanted) {
        // Formats fetched before the stop stay in the result.
        if (stop)
            break;
        if (format == plainText) {
            if (!result.formats.contains(plainText))
                continue;
            // Qt's order: a target whose encoding is certain first.
            bool latin1 = false;
            std::optional<std::pair<QString, xcb_atom_t>> source;
            for (const char *name : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"}) {
                if ((source = offeredAs(QString::fromLatin1(name)))) {
                    // STRING and TEXT bytes are taken as Latin-1 and converted, so E9 becomes C3
                    // A9; bytes from the other targets are passed on unchanged.
                    latin1 = qstrcmp(name, "STRING") == 0 || qstrcmp(name, "TEXT") == 0;
                    break;
                }
            }
            if (!source)
                continue;
            const std::optional<QByteArray> bytes = convert(source->second, stop);
            result.data.insert(plainText, !bytes ? QByteArray() : latin1 ? QString::fromLatin1(*bytes).toUtf8() : *bytes);
            continue;
        }
        // Where "text/plain" is offered, that is the text: no second copy of it.
        if (format.startsWith(u"text/plain;", Qt::CaseInsensitive) && wanted.contains(plainText)
            && result.formats.contains(plainText))
            continue;
        const auto source = offeredAs(format);
        // The X11 text targets are reached only by asking for text/plain; a wanted format such as
        // "STRING" adds nothing.
        if (!source || isTextTarget(source->first.toLatin1()))
            continue;
        // Stored under the offered spelling: a wanted "Image/PNG" is found under "image/png" if
        // the owner names it so.
        result.data.insert(source->first, convert(source->second, stop).value_or(QByteArray()));
    }
    return result;
}

void XcbSelectionReader::dropPendingEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
        std::free(event);
}

// Returns the first event that accept takes, and the caller must free it; null means timeout, stop
// or a broken connection. Events that accept refuses are freed and cannot be awaited later. The
// queue is emptied before the clock is checked, so an event that has already arrived still counts
// at the deadline.
template<typename Accept>
xcb_generic_event_t *XcbSelectionReader::waitForEvent(Accept accept, const std::atomic_bool &stop)
{
    QElapsedTimer clock;
    clock.start();
    const int fd = xcb_get_file_descriptor(m_connection);
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if (accept(event))
                return event;
            std::free(event);
        }
        // The clock starts anew with each call, so in an incremental transfer the timeout applies
        // to each piece and not to the whole.
        const qint64 left = m_timeout.count() - clock.elapsed();
        if (stop || left <= 0 || xcb_connection_has_error(m_connection))
            return nullptr;
        // Short steps, so a stop request is seen soon.
        pollfd pfd{fd, POLLIN, 0};
        ::poll(&pfd, 1, int(std::min<qint64>(left, 100)));
    }
}

// None stands for a refusal, a timeout, a stop, a failed property request or too much data; an
// empty array is a real but empty value.
std::optional<QByteArray> XcbSelectionReader::convert(xcb_atom_t target, const std::atomic_bool &stop)
{
    // A late answer to an earlier request must not pass for this one's.
    dropPendingEvents();
    const xcb_atom_t property = atom("MIRELO_SELECTION");
    // Removes whatever an earlier transfer left behind, so that it cannot be read as this
    // request's data.
    xcb_delete_property(m_connection, m_window, property);
    xcb_convert_selection(m_connection, m_window, atom("CLIPBOARD"), target, property, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    xcb_generic_event_t *event = waitForEvent(
        [&](xcb_generic_event_t *e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(e);
            // Comparing the target rejects a late answer to a request for a different format.
            return notify->requestor == m_window && notify->target == target;
        },
        stop);
    if (!event)
        return std::nullopt;
    const xcb_atom_t answered = reinterpret_cast<xcb_selection_notify_event_t *>(event)->property;
    std::free(event);
    if (answered == XCB_ATOM_NONE)
        return std::nullopt; // refused

    xcb_atom_t type = XCB_ATOM_NONE;
    // Taking the property also deletes it, and for INCR that deletion is the signal to start
    // sending. The bytes read with INCR are not clipboard data and are dropped.
    std::optional<QByteArray> bytes = takeProperty(&type, 0);
    if (bytes && type == atom("INCR"))
        return readIncrementally(stop);
    return bytes;
}

// Collects one property value in requests of up to pieceLongs units and sets type from each reply.
// alreadyRead is the size of the earlier pieces, so that maxBytes limits the whole transfer.
std::optional<QByteArray> XcbSelectionReader::takeProperty(xcb_atom_t *type, qint64 alreadyRead)
{
    const xcb_atom_t property = atom("MIRELO_SELECTION");
    QByteArray bytes;
    quint32 offset = 0; // in 32-bit units
    for (;;) {
        // Deleting with the last piece tells an INCR owner to send the next one.
        xcb_generic_error_t *error = nullptr;
        const auto cookie = xcb_get_property(m_connection, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY,
                                             offset, pieceLongs);
        const auto reply = take(xcb_get_property_reply(m_connection, cookie, &error), error);
        if (!reply)
            return std::nullopt;
        *type = reply->type;
        const int length = xcb_get_property_value_length(reply.get());
        // Counts what is still on the server too, so an oversized value is refused at its first
        // reply: 2 MiB read before, 1 MiB in this reply and 2 MiB remaining count as 5 MiB.
        if (alreadyRead + bytes.size() + length + qint64(reply->bytes_after) > maxBytes) {
            // The server deletes on reading only when nothing remains, so a value given up halfway
            // has to be deleted explicitly.
            xcb_delete_property(m_connection, m_window, property);
            xcb_flush(m_connection);
            return std::nullopt;
        }
        bytes.append(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
        // The test for zero length ends the loop if a reply brings no bytes, since the offset
        // would no longer advance.
        if (reply->bytes_after == 0 || length == 0)
            return bytes;
        // Offsets count four-byte units: a full reply of 1048576 bytes moves it on by 262144.
        offset += quint32(length / 4);
    }
}

std::optional<QByteArray> XcbSelectionReader::readIncrementally(const std::atomic_bool &stop)
{
    // The owner answered with INCR (its data is large): taking the property
    // asked for the first piece; each new value is one more, an empty one ends it.
    const xcb_atom_t property = atom("MIRELO_SELECTION");
    xcb_flush(m_connection);
    QByteArray bytes;
    for (;;) {
        xcb_generic_event_t *event = waitForEvent(
            [&](xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(e);
                // Taking a piece deletes the property, which raises a notify event of its own;
                // only the new-value state means that the owner has written another piece.
                return notify->window == m_window && notify->atom == property
                    && notify->state == XCB_PROPERTY_NEW_VALUE;
            },
            stop);
        if (!event)
            return std::nullopt;
        std::free(event);
        xcb_atom_t type = XCB_ATOM_NONE;
        // The type is not looked at here: the transfer goes on until a piece is empty.
        const std::optional<QByteArray> piece = takeProperty(&type, bytes.size());
        xcb_flush(m_connection);
        // A failed piece discards those before it, so callers never receive truncated data.
        if (!piece)
            return std::nullopt;
        if (piece->isEmpty())
            return bytes;
        bytes.append(*piece);
    }
}
