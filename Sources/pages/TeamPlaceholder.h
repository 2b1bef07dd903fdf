#pragma once

#include <QWidget>

// The page of the team section: a shared team space is not available yet,
// and the page only says so. No state, no shared object.
class TeamPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit TeamPlaceholder(QWidget *parent = nullptr);
};
