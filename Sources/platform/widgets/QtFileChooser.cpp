#include "QtFileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

QtFileChooser::QtFileChooser(QWidget *parent)
    : m_parent(parent)
{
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
        if (!suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
        dialog.selectFile(defaultName);
    }
    dialog.setWindowModality(m_parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    m_directory = QFileInfo(files.first()).absolutePath();
    return files.first();
}
