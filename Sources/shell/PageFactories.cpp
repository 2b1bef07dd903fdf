/*
 * Fills a PageFactories struct with lambdas that each build one real view under the given parent
 * with a plain new, so whoever calls a factory takes over the pointer through that parent or by
 * placing the view later.
 */
#include "PageFactories.h"

#include "CalculatorPage.h"
#include "ClipboardPage.h"
#include "DownloadPage.h"
#include "LoginView.h"
#include "QuestionAnswersPage.h"
#include "SettingsPage.h"
#include "TeamPlaceholder.h"

PageFactories PageFactories::standard()
{
    PageFactories f;
    f.loginView = [](const AppEnvironment &env, QWidget *parent) { return new LoginView(env, parent); };
    f.clipboardPage = [](const AppEnvironment &env, ClipboardPageFilter *filter, bool favoritesOnly,
                         const std::optional<QString> &pageTitle, QWidget *parent) {
        return new ClipboardPage(env, filter, favoritesOnly, pageTitle, parent);
    };
    f.questionAnswersPage = [](const AppEnvironment &env, QWidget *parent) {
        return new QuestionAnswersPage(env, parent);
    };
    f.calculatorPage = [](const AppEnvironment &env, QWidget *parent) { return new CalculatorPage(env, parent); };
    f.teamPlaceholder = [](QWidget *parent) { return new TeamPlaceholder(parent); };
    f.downloadPage = [](const AppEnvironment &env, QWidget *parent) { return new DownloadPage(env, parent); };
    // The dismiss callback arrives by value and is moved on into the page, which spares a second
    // copy. The struct itself keeps no callback between calls.
    f.settingsPage = [](const AppEnvironment &env, std::function<void()> dismiss, QWidget *parent) {
        return new SettingsPage(env, std::move(dismiss), parent);
    };
    return f;
}
