/*
 * Builds an index of installed applications from desktop files and matches names and windows
 * against it. Both lookups first call refreshIfChanged(), which rescans the folders when their
 * modification times differ from the remembered ones. The scan turns each path into an id, lets
 * parse() read the keys and fills m_apps in precedence order, with m_byId holding positions in
 * that list. The two containers must therefore be cleared and filled together.
 */
#include "DesktopApplications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace {

// The character after a backslash is consumed with it, so `\\s` gives `\s` and not a backslash and
// a space. Unknown escapes lose their backslash; a single one at the very end stays.
QString unescape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out.append(u' '); break;
        case 'n': out.append(u'\n'); break;
        case 't': out.append(u'\t'); break;
        case 'r': out.append(u'\r'); break;
        default: out.append(next); break;
        }
    }
    return out;
}

// Splits an Exec line into its arguments (double quotes group, backslash escapes inside them).
QStringList execArguments(const QString &exec)
{
    QStringList args;
    QString current;
    // `any` records that an argument has begun, even an empty one: `a "" b` gives three arguments,
    // while a run of spaces adds none. With an unclosed quote, the rest of the line becomes part
    // of the last argument.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            // This is the second layer of escapes, as parse() has already run unescape() on the
            // value: `"a\\\\b"` in the file arrives as `"a\\b"` and ends as `a\b`.
            if (c == u'\\' && i + 1 < exec.size())
                current.append(exec.at(++i));
            else if (c == u'"')
                quoted = false;
            else
                current.append(c);
        } else if (c == u'"') {
            quoted = any = true;
        } else if (c.isSpace()) {
            if (any)
                args.append(current);
            current.clear();
            any = false;
        } else {
            current.append(c);
            any = true;
        }
    }
    if (any)
        args.append(current);
    return args;
}

// `env A=1 /usr/bin/foo %U` gives "foo": "env" and the assignment are skipped, the folder is cut
// off and later arguments are ignored. An empty Exec gives an empty name.
QString programOf(const QString &exec)
{
    const QStringList args = execArguments(exec);
    qsizetype i = 0;
    // "env NAME=value program ..."
    if (i < args.size() && QFileInfo(args.at(i)).fileName() == u"env") {
        ++i;
        while (i < args.size() && (args.at(i).contains(u'=') || args.at(i).startsWith(u'-')))
            ++i;
    }
    return i < args.size() ? QFileInfo(args.at(i)).fileName() : QString();
}

} // namespace

DesktopApplications::DesktopApplications(QStringList folders)
    : m_folders(std::move(folders))
{
    if (m_folders.isEmpty())
        m_folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

std::optional<DesktopApplication> DesktopApplications::parse(const QString &id, const QByteArray &contents)
{
    QHash<QString, QString> keys;
    bool inEntry = false;
    const QList<QByteArray> lines = contents.split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Other groups, such as desktop actions, have a Name and Exec of their own, which must not
        // mix with those of the main entry.
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Drops lines without '=' as well as those with nothing before it.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key)) // the first of a repeated key counts
            keys.insert(key, unescape(line.mid(eq + 1).trimmed()));
    }
    if (keys.value(QStringLiteral("Type")) != u"Application" || keys.value(QStringLiteral("Hidden")) == u"true")
        return std::nullopt;

    DesktopApplication app;
    app.id = id;
    // An empty translation counts as absent and the next key is tried. Without any of them the
    // name stays empty, but the entry is kept.
    for (const char *key : {"Name[zh_CN]", "Name[zh]", "Name"}) {
        app.name = keys.value(QString::fromLatin1(key));
        if (!app.name.isEmpty())
            break;
    }
    app.startupWMClass = keys.value(QStringLiteral("StartupWMClass"));
    app.executable = programOf(keys.value(QStringLiteral("Exec")));
    return app;
}

void DesktopApplications::refreshIfChanged()
{
    // Taken before the scan: if a folder changes while it is being read, its time differs from the
    // stored one at the next lookup and the scan is repeated.
    QList<QDateTime> stamps;
    for (const QString &folder : std::as_const(m_folders))
        stamps.append(QFileInfo(folder).lastModified());
    // Without m_loaded, an empty folder list would equal the initial empty m_stamps and pass for
    // loaded.
    if (m_loaded && stamps == m_stamps)
        return;
    m_loaded = true;
    m_stamps = stamps;
    m_apps.clear();
    m_byId.clear();

    QSet<QString> seen; // an id found in an earlier folder hides later ones, even a hidden entry
    for (const QString &folder : std::as_const(m_folders)) {
        const QDir root(folder);
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files.append(it.next());
        // Directory order is not defined, so sorting keeps results repeatable. It also settles
        // clashes: "a-b.desktop" sorts before "a/b.desktop", both have the id "a-b", and the first
        // one wins.
        files.sort();
        for (const QString &path : std::as_const(files)) {
            // "kde/foo.desktop" below the folder becomes "kde/foo" and then "kde-foo". sizeof
            // counts the closing NUL, hence the -1.
            QString id = root.relativeFilePath(path);
            id.chop(int(sizeof(".desktop") - 1));
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            // Noted before opening, so a file that cannot be read hides later ones too.
            seen.insert(id);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // At most 1 MiB (1 << 20 bytes) of a file is read.
            if (auto app = parse(id, file.read(1 << 20))) {
                // The size before the append is the index the new entry gets.
                m_byId.insert(id, m_apps.size());
                m_apps.append(*app);
            }
        }
    }
}

std::optional<DesktopApplication> DesktopApplications::find(const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    refreshIfChanged();
    const auto it = m_byId.constFind(id);
    if (it == m_byId.cend())
        return std::nullopt;
    return m_apps.at(*it);
}

std::optional<DesktopApplication> DesktopApplications::findForWindow(const QString &wmClass,
                                                                     const QString &wmInstance,
                                                                     const QString &executable)
{
    refreshIfChanged();
    // The class is tried in both case modes before the instance, so a class match that ignores
    // case beats an exact instance match.
    for (const QString &cls : {wmClass, wmInstance}) {
        // Entries without StartupWMClass hold an empty string, which an empty class would match.
        if (cls.isEmpty())
            continue;
        for (const auto cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            for (const DesktopApplication &app : std::as_const(m_apps)) {
                if (app.startupWMClass.compare(cls, cs) == 0)
                    return app;
            }
        }
    }
    if (executable.isEmpty())
        return std::nullopt;
    // find() may rescan and replace m_apps, so it must not be called inside a loop over that list.
    if (auto app = find(executable))
        return app;
    for (const DesktopApplication &app : std::as_const(m_apps)) {
        if (app.executable == executable)
            return app;
    }
    return std::nullopt;
}
