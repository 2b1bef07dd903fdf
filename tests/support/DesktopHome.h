#pragma once

// A home folder of a test's own, named by bytes (which need not be UTF-8),
// whose user-dirs.dirs names the Downloads folder as the desktop writes it:
// HOME and XDG_CONFIG_HOME lead there while it lives.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <dirent.h>
#include <sys/stat.h>

class DesktopHome
{
public:
    // `name`: the home folder's name; `downloadsLine`: the line of
    // user-dirs.dirs, none when empty, with "@HOME@" for the home folder's path.
    DesktopHome(const QByteArray &name, const QByteArray &downloadsLine)
        : m_oldHome(qgetenv("HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME")),
          m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        m_path = QFile::encodeName(m_root.path()) + '/' + name;
        const QByteArray config = m_path + "/.config";
        m_ready = ::mkdir(m_path.constData(), 0700) == 0 && ::mkdir(config.constData(), 0700) == 0;
        if (m_ready && !downloadsLine.isEmpty()) {
            const QByteArray path = config + "/user-dirs.dirs";
            std::FILE *file = std::fopen(path.constData(), "w");
            const QByteArray content =
                "# written by xdg-user-dirs-update\n" + QByteArray(downloadsLine).replace("@HOME@", m_path) + "\n";
            m_ready = file && std::fwrite(content.constData(), 1, size_t(content.size()), file) == size_t(content.size());
            m_ready = file && std::fclose(file) == 0 && m_ready;
        }
        qputenv("HOME", m_path);
        qputenv("XDG_CONFIG_HOME", config);
    }
    ~DesktopHome()
    {
        qputenv("HOME", m_oldHome);
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
        // By bytes: QTemporaryDir cannot remove a name that is not UTF-8.
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(m_root.path().toStdString()), error);
    }
    DesktopHome(const DesktopHome &) = delete;
    DesktopHome &operator=(const DesktopHome &) = delete;

    bool isReady() const { return m_ready; }
    // The home folder's path, as the system names it.
    const QByteArray &path() const { return m_path; }

    // The names in the home folder, but its .config.
    QList<QByteArray> entries() const { return entriesOf(m_path); }
    // The names beside it: its own only, unless something made another.
    QList<QByteArray> besideIt() const { return entriesOf(QFile::encodeName(m_root.path())); }

    static QList<QByteArray> entriesOf(const QByteArray &folder)
    {
        QList<QByteArray> names;
        if (DIR *dir = ::opendir(folder.constData())) {
            while (const dirent *entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name != "." && name != ".." && name != ".config")
                    names << name;
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    QTemporaryDir m_root;
    QByteArray m_path;
    QByteArray m_oldHome;
    QByteArray m_oldConfig;
    bool m_hadConfig;
    bool m_ready = false;
};
