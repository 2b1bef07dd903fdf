#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One application as its desktop file describes it.
struct DesktopApplication
{
    QString id;            // file name without ".desktop" (subfolders joined with '-')
    QString name;          // Name[zh_CN], else Name[zh], else Name
    QString startupWMClass;
    QString executable;    // base name of Exec's program
};

// The installed applications: the desktop files in the "applications"
// folders of the XDG data dirs. Read on first use and again whenever one of
// those folders changed.
class DesktopApplications
{
public:
    // Folders in order of precedence; empty: the XDG ones.
    explicit DesktopApplications(QStringList folders = {});

    std::optional<DesktopApplication> find(const QString &id);
    // The application that a window belongs to: StartupWMClass matching the
    // window's class (or instance), else the executable's name matching a
    // desktop-file id or Exec's program.
    std::optional<DesktopApplication> findForWindow(const QString &wmClass, const QString &wmInstance,
                                                    const QString &executable);

    // Parses one desktop file; none when it is not a visible application entry.
    static std::optional<DesktopApplication> parse(const QString &id, const QByteArray &contents);

private:
    void refreshIfChanged();

    QStringList m_folders;
    QList<QDateTime> m_stamps;
    bool m_loaded = false;
    QList<DesktopApplication> m_apps; // precedence order
    QHash<QString, qsizetype> m_byId;
};
