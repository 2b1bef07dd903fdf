#pragma once

#include <QString>
#include <QUuid>

// A request to show one stored image. Every request is new, so clicking
// the same thumbnail again opens a fresh preview.
struct ImagePreview
{
    explicit ImagePreview(const QString &imagePath) : id(QUuid::createUuid()), path(imagePath) {}

    QUuid id;
    QString path;
};
