#pragma once

#include "AppEnvironment.h"

#include <QString>
#include <functional>
#include <optional>

class ClipboardPageFilter;
class QWidget;

// How the root view builds the views of the other parts of the window: one
// factory per view, with the arguments that view takes. standard() builds
// the real views; tests may swap one.
struct PageFactories
{
    std::function<QWidget *(const AppEnvironment &, QWidget *parent)> loginView;
    std::function<QWidget *(const AppEnvironment &, ClipboardPageFilter *filter, bool favoritesOnly,
                            const std::optional<QString> &pageTitle, QWidget *parent)>
        clipboardPage;
    std::function<QWidget *(const AppEnvironment &, QWidget *parent)> questionAnswersPage;
    std::function<QWidget *(const AppEnvironment &, QWidget *parent)> calculatorPage;
    std::function<QWidget *(QWidget *parent)> teamPlaceholder;
    std::function<QWidget *(const AppEnvironment &, QWidget *parent)> downloadPage;
    // `dismiss` closes the sheet that shows the page.
    std::function<QWidget *(const AppEnvironment &, std::function<void()> dismiss, QWidget *parent)> settingsPage;

    static PageFactories standard();
};
