#pragma once

#include "AppEnvironment.h"

#include <QWidget>

// The downloads page. It will own its download manager, so a page built
// anew starts with an empty task list; until then it only says what it is.
class DownloadPage : public QWidget
{
    Q_OBJECT
public:
    explicit DownloadPage(const AppEnvironment &env, QWidget *parent = nullptr);

private:
    AppEnvironment m_env;
};
