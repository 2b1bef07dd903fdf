/*
 * Shows Qt file dialogs that block until the user answers and turns the outcome into a path or an
 * empty result. Opening and saving share run(), told apart by a flag; it starts in m_directory and
 * moves that folder along after an accepted file. Choosing a folder starts where the caller asks
 * and leaves m_directory alone. Both ways end in exec(), which sets the modality and blocks.
 */
#include "QtFileChooser.h"

#include "PathText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

QtFileChooser::QtFileChooser(QWidget *parent)
    : m_parent(parent)
{
    // The location can be empty or name a folder that was not created yet; the home folder then
    // stands in.
    m_directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (m_directory.isEmpty() || !QDir(m_directory).exists())
        m_directory = QDir::homePath();
}

void QtFileChooser::setParent(QWidget *parent)
{
    m_parent = parent;
}

std::optional<QString> QtFileChooser::openFile(const QStringList &nameFilters)
{
    return run(false, QString(), nameFilters);
}

std::optional<QString> QtFileChooser::saveFile(const QString &defaultName, const QStringList &nameFilters)
{
    return run(true, defaultName, nameFilters);
}

std::optional<QString> QtFileChooser::run(bool save, const QString &defaultName, const QStringList &nameFilters)
{
    QFileDialog dialog(m_parent, QString(), m_directory);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!nameFilters.isEmpty())
        dialog.setNameFilters(nameFilters);
    if (save) {
        // Like the system save panel, a name typed without extension gets the default one.
        const QString suffix = QFileInfo(defaultName).suffix();
        // A default name "clip.mp4" gives the suffix "mp4", so typing "trip" yields "trip.mp4".
        if (!suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
        dialog.selectFile(defaultName);
    }
    if (exec(dialog) != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    // Reached after acceptance, so a cancelled dialog keeps the earlier folder.
    m_directory = QFileInfo(files.first()).absolutePath();
    return files.first();
}

FileChooser::FolderChoice QtFileChooser::chooseFolder(const QString &confirmTitle, const QString &startFolder)
{
    // A folder that is gone opens at the nearest one above it that exists.
    QString start = startFolder.isEmpty() ? QString() : QDir::cleanPath(startFolder);
    // With just "/data" existing, "/data/a/b" climbs to "/data/a", then "/data". The root is its
    // own parent, which ends the climb. A relative "x" climbs to "." and gives way to the home
    // folder below.
    while (!start.isEmpty() && !QFileInfo(start).isDir()) {
        const QString up = QFileInfo(start).path();
        start = up == start ? QString() : up;
    }
    if (start.isEmpty() || !QDir::isAbsolutePath(start))
        start = QDir::homePath();

    QFileDialog dialog(m_parent, QString(), start);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, confirmTitle);
    if (exec(dialog) != QDialog::Accepted)
        return {};
    const QStringList folders = dialog.selectedFiles();
    if (folders.isEmpty() || folders.first().isEmpty())
        return {};
    // The panel names what was picked by text, which loses a name that is
    // not UTF-8; stored, that text would make a look-alike folder.
    const QString folder = QDir::cleanPath(folders.first());
    if (!PathText::leadsBack(folder))
        return {FolderChoice::Outcome::nameNotText, {}};
    return {FolderChoice::Outcome::chosen, folder};
}

int QtFileChooser::exec(QDialog &dialog) const
{
    // Modality has to be set before the dialog is shown. m_parent turns null when its widget is
    // destroyed, which selects application modality.
    dialog.setWindowModality(m_parent ? Qt::WindowModal : Qt::ApplicationModal);
    return dialog.exec();
}
