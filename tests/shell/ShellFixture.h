/*
 * Builds the account, clipboard, window and update objects over fakes and bundles them into one
 * environment for a window under test. Requests made through the fake transport reach a single
 * handler that picks its answer when the request comes in, so a test steers it by setting manifest
 * or holdRestore beforehand. The environment holds plain pointers into the fixture, which must
 * therefore outlive whatever is built from it. To make a restore fail, a test sets holdRestore
 * first and calls rejectRestore() once the request is pending.
 */
#pragma once

// The shared objects of a run over in-memory platform fakes, with a fake
// cloud service: a stored token restores (or, held back, keeps restoring),
// sign-in succeeds, the history is empty.
#include "AppEnvironment.h"
#include "AuthStore.h"
#include "ClipboardStore.h"
#include "FakeClipboard.h"
#include "FakeDesktopOpener.h"
#include "FakeFileChooser.h"
#include "FakeHttpTransport.h"
#include "FakeKeychain.h"
#include "FakeSettingsStore.h"
#include "FakeWorkspace.h"
#include "UpdateService.h"
#include "WindowCoordinator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

// The fakes are declared before the objects that use them and so are destroyed after them.
struct ShellFixture
{
    static inline const QString keychainService = QStringLiteral("test.mirelo.auth");
    static inline const QString manifestUrl = QStringLiteral("http://updates.test/manifest.json");

    QTemporaryDir dataDir;
    FakeSettingsStore settings;
    FakeKeychain keychain;
    FakeHttpTransport http;
    FakeClipboard clipboard;
    FakeWorkspace workspace;
    FakeDesktopOpener opener;
    FakeFileChooser fileChooser;
    std::unique_ptr<AuthStore> authStore;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<WindowCoordinator> coordinator;
    std::unique_ptr<UpdateService> updateService;
    // Points at the fixture's own settings or at the caller's. It is not owned, so a store passed
    // in must outlive the fixture.
    SettingsStore *activeSettings;

    bool holdRestore = false;     // leave GET /v1/auth/me unanswered
    QByteArray manifest;          // empty: the manifest host answers 404
    // Counts requests answered with 404 as well.
    int manifestRequests = 0;

    // Used for both restore and login, so either way the same user is signed in.
    static QByteArray userJson()
    {
        return R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","phone":"13800138000","createdAt":700000000})";
    }

    // `settingsStore`: the stored settings the run uses instead of the
    // in-memory `settings` (a settings file, for tests that read it back).
    explicit ShellFixture(bool storedToken, SettingsStore *settingsStore = nullptr)
        : activeSettings(settingsStore ? settingsStore : &settings)
    {
        if (storedToken)
            keychain.items.insert({keychainService, AuthStore::keychainAccount()}, "stored-token");
        // Installed before the stores are built, so that even a request made while they are
        // constructed finds an answer. Returning no value leaves a call pending.
        http.handler = [this](const HttpRequest &request) -> std::optional<HttpResponse> {
            const QString path = request.url.path();
            // The full address is compared here because the manifest has its own host; the cloud
            // routes below go by path alone.
            if (request.url.toString() == manifestUrl) {
                ++manifestRequests;
                return manifest.isEmpty() ? FakeHttpTransport::answer(404) : FakeHttpTransport::answer(200, manifest);
            }
            if (path == QLatin1String("/v1/auth/me")) {
                if (holdRestore)
                    return std::nullopt;
                return FakeHttpTransport::answer(200, "{\"user\":" + userJson() + "}");
            }
            if (path == QLatin1String("/v1/auth/login"))
                return FakeHttpTransport::answer(200, "{\"token\":\"new-token\",\"user\":" + userJson() + "}");
            // Reading gives an empty history, and any other method is accepted without being
            // recorded here.
            if (path == QLatin1String("/v1/clipboard"))
                return FakeHttpTransport::answer(200, request.method == "GET" ? "{\"items\":[]}" : "{}");
            if (path == QLatin1String("/v1/auth/logout"))
                return FakeHttpTransport::answer(200, "{}");
            return FakeHttpTransport::answer(404, "{\"error\":\"not_found\"}");
        };
        authStore = std::make_unique<AuthStore>(http, keychain, QUrl(QStringLiteral("http://cloud.test")),
                                                keychainService);
        store = std::make_unique<ClipboardStore>(*authStore, clipboard, workspace, *activeSettings, dataDir.path());
        store->setFileChooser(&fileChooser);
        coordinator = std::make_unique<WindowCoordinator>(*activeSettings);
        updateService = std::make_unique<UpdateService>(http, opener, manifestUrl, QStringLiteral("0.2.0"));
    }

    AppEnvironment env()
    {
        AppEnvironment e;
        e.authStore = authStore.get();
        e.store = store.get();
        e.windowCoordinator = coordinator.get();
        e.updateService = updateService.get();
        e.settings = activeSettings;
        e.clipboard = &clipboard;
        e.workspace = &workspace;
        e.desktopOpener = &opener;
        e.fileChooser = &fileChooser;
        return e;
    }

    // Ends a held-back restore with the service rejecting the token.
    void rejectRestore()
    {
        // Answers each pending restore call and skips finished ones. holdRestore stays as it is,
        // so a later restore is still held back.
        for (const auto &call : std::as_const(http.calls)) {
            if (call && !call->isFinished() && call->request.url.path() == QLatin1String("/v1/auth/me"))
                call->respond(FakeHttpTransport::answer(401, "{\"error\":\"unauthorized\"}"));
        }
    }
};
