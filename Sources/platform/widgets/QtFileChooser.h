#pragma once

#include "FileChooser.h"

#include <QPointer>
#include <QWidget>

class QDialog;

// QFileDialog panels, modal to `parent` (or application modal without one).
// The folder of the last chosen file is offered next time; a folder
// panel opens where its caller says.
class QtFileChooser : public FileChooser
{
public:
    explicit QtFileChooser(QWidget *parent = nullptr);

    void setParent(QWidget *parent);

    std::optional<QString> openFile(const QStringList &nameFilters) override;
    std::optional<QString> saveFile(const QString &defaultName, const QStringList &nameFilters) override;
    FolderChoice chooseFolder(const QString &confirmTitle, const QString &startFolder) override;

private:
    std::optional<QString> run(bool save, const QString &defaultName, const QStringList &nameFilters);
    int exec(QDialog &dialog) const;

    QPointer<QWidget> m_parent;
    QString m_directory;
};
