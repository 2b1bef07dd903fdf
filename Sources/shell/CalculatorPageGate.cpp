/*
 * Builds a callable that works out its answer afresh on each call, so no state has to be kept up
 * to date.
 */
#include "CalculatorPageGate.h"

#include "AuthStore.h"
#include "WindowCoordinator.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

std::function<bool()> CalculatorPageGate::make(const AuthStore &authStore, const WindowCoordinator &coordinator,
                                               QWidget *mainWindow)
{
    const QPointer<const AuthStore> auth(&authStore);
    const QPointer<const WindowCoordinator> windows(&coordinator);
    const QPointer<QWidget> window(mainWindow);
    return [auth, windows, window] {
        // The three pointer tests come first, so the calls after them are not reached once an
        // object is gone.
        return auth && windows && window && auth->isLoggedIn() && !windows->isCollapsed()
            && window->isActiveWindow() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
    };
}
