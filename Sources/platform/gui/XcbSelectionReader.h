#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

// Reads the CLIPBOARD selection over an X connection of its own, so an owner
// that answers slowly, never answers or sends megabytes in pieces (INCR)
// holds up only the thread that reads. Every call blocks: use one reader on
// one worker thread, one read at a time.
class XcbSelectionReader
{
public:
    struct Result
    {
        // What the owner offers, named as Qt names it: the X text targets
        // (UTF8_STRING, STRING, TEXT) as "text/plain", others by their atom name.
        QStringList formats;
        // The bytes of each wanted format that is offered; text as UTF-8.
        QHash<QString, QByteArray> data;
    };

    // A format larger than this reads as empty.
    static constexpr qint64 maxBytes = qint64(256) * 1024 * 1024;

    // Connects to $DISPLAY; none when there is no X server to reach.
    static std::unique_ptr<XcbSelectionReader> open();
    ~XcbSelectionReader();
    XcbSelectionReader(const XcbSelectionReader &) = delete;
    XcbSelectionReader &operator=(const XcbSelectionReader &) = delete;

    // How long to wait for each answer of the owner (the list, a format, a
    // piece of a format) before giving up on it.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // The offered formats and those of `wanted` that are offered. "text/plain"
    // reads UTF8_STRING, else "text/plain;charset=utf-8", else "text/plain",
    // else STRING or TEXT (Latin-1). Once `stop` is set, returns what it has.
    Result read(const QStringList &wanted, const std::atomic_bool &stop);

private:
    XcbSelectionReader(xcb_connection_t *connection, xcb_window_t window);

    xcb_atom_t atom(const char *name);
    // Asks the owner for `target`; the bytes, or none when it refused, did
    // not answer in time or sent more than maxBytes.
    std::optional<QByteArray> convert(xcb_atom_t target, const std::atomic_bool &stop);
    // Reads and deletes our property, piece by piece; `type` is its type.
    std::optional<QByteArray> takeProperty(xcb_atom_t *type, qint64 alreadyRead);
    std::optional<QByteArray> readIncrementally(const std::atomic_bool &stop);
    // The next event `accept` takes, or null on timeout, stop or a broken connection.
    template<typename Accept>
    xcb_generic_event_t *waitForEvent(Accept accept, const std::atomic_bool &stop);
    void dropPendingEvents();

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
    std::chrono::milliseconds m_timeout{5000};
    QHash<QByteArray, xcb_atom_t> m_atoms;
    QHash<xcb_atom_t, QByteArray> m_names;
};
