#pragma once

#include "SettingsStore.h"

class AuthStore;
class Clipboard;
class ClipboardStore;
class DesktopOpener;
class FileChooser;
class ProcessRunner;
class UpdateService;
class WindowCoordinator;
class Workspace;

// The shared objects of the run, handed to every view of the window. The
// application owns them all; views only observe them and call their
// operations.
struct AppEnvironment
{
    AuthStore *authStore = nullptr;
    ClipboardStore *store = nullptr;
    WindowCoordinator *windowCoordinator = nullptr;
    UpdateService *updateService = nullptr;

    // Stored settings that views bind to, and the system services they use.
    SettingsStore *settings = nullptr;
    Clipboard *clipboard = nullptr;
    Workspace *workspace = nullptr;
    DesktopOpener *desktopOpener = nullptr;
    FileChooser *fileChooser = nullptr; // open and save panels
    // Keeps downloads running after the page that started them is gone.
    ProcessRunner *processRunner = nullptr;

    // Linux has no reduce-motion setting of its own: a stored switch, off by default.
    bool reduceMotion() const { return settings && settings->boolValue(QStringLiteral("reduceMotion"), false); }
};
