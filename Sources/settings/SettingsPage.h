#pragma once

#include "AppEnvironment.h"

#include <QWidget>
#include <functional>

class QLabel;

// The content of the settings sheet. For now: the window's always-on-top
// switch, the import of the earlier product's history with its outcome, and
// signing out. It closes itself through `dismiss`.
class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    SettingsPage(const AppEnvironment &env, std::function<void()> dismiss, QWidget *parent = nullptr);

private:
    AppEnvironment m_env;
    std::function<void()> m_dismiss;
    QLabel *m_migrationMessage;
};
