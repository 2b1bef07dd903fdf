#pragma once

#include <functional>

class AuthStore;
class QWidget;
class WindowCoordinator;

// Tells the store's calculator keys whether the calculator page is what the
// user sees: an account is signed in, the main window is the active window
// and not collapsed, and no dialog, panel or popup is open over it. Keys
// typed anywhere else (the sign-in form after signing out, a sheet's fields)
// go on to their widgets.
class CalculatorPageGate
{
public:
    CalculatorPageGate() = delete;

    // The objects are watched weakly: once one is gone the gate stays closed.
    static std::function<bool()> make(const AuthStore &authStore, const WindowCoordinator &coordinator,
                                      QWidget *mainWindow);
};
