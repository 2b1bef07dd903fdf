#pragma once

// A signed-in window over in-memory fakes whose stored settings are a real
// settings file, and the settings sheet opened the way a user opens it: a
// click on the navigation column's settings button.
#include "QtSettingsStore.h"
#include "Screenshot.h"
#include "RootView.h"
#include "SettingsButton.h"
#include "SettingsPage.h"
#include "SettingsSectionButton.h"
#include "ShellFixture.h"
#include "DoubleClickArea.h"
#include "SidebarView.h"

#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

struct SettingsSheetHarness
{
    QTemporaryDir configDir;
    std::unique_ptr<QtSettingsStore> settings;
    std::unique_ptr<ShellFixture> fixture;
    std::unique_ptr<RootView> root;

    QString settingsFile() const { return configDir.filePath(QStringLiteral("settings.ini")); }

    // Writes the settings file as another run of the program left it.
    void plantSettingsFile(const QByteArray &contents)
    {
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // `email`: the signed-in account's e-mail address, when it has one.
    void start(bool signedIn = true, const QString &email = {})
    {
        settings = std::make_unique<QtSettingsStore>(settingsFile());
        fixture = std::make_unique<ShellFixture>(signedIn, settings.get());
        if (!email.isEmpty()) {
            // Before the restore asks: it runs from the event loop.
            QJsonObject user = QJsonDocument::fromJson(ShellFixture::userJson()).object();
            user.insert(QStringLiteral("email"), email);
            const QByteArray answer = QJsonDocument(QJsonObject{{QStringLiteral("user"), user}}).toJson();
            fixture->http.handler = [answer, base = fixture->http.handler](
                                        const HttpRequest &request) -> std::optional<HttpResponse> {
                if (request.url.path() == QLatin1String("/v1/auth/me"))
                    return FakeHttpTransport::answer(200, answer);
                return base(request);
            };
        }
        root = std::make_unique<RootView>(fixture->env());
        root->resize(415, 700);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QTRY_COMPARE(root->state(), signedIn ? RootView::State::expanded : RootView::State::signedOut);
    }

    QDialog *sheet() const { return root->settingsSheet(); }
    SettingsPage *page() const { return sheet() ? sheet()->findChild<SettingsPage *>() : nullptr; }

    SettingsPage *openSheet()
    {
        QTest::mouseClick(root->sidebar()->settingsButton(), Qt::LeftButton);
        if (!sheet() || !QTest::qWaitForWindowExposed(sheet()))
            return nullptr;
        return page();
    }
    void showSection(SettingsSection section)
    {
        QTest::mouseClick(page()->sectionButton(section), Qt::LeftButton);
        QCOMPARE(page()->selectedSection(), section);
    }
    // Closes with "完成" and waits until the sheet is gone.
    void closeWithDone()
    {
        QPointer<QDialog> guard(sheet());
        QTest::mouseClick(page()->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!guard);
    }

    // Every key and its text as the file on disk holds them (QSettings
    // would answer from this process's cache).
    QMap<QString, QString> storedSettings() const
    {
        QMap<QString, QString> out;
        for (const QByteArray &line : settingsBytes().split('\n')) {
            const int equals = line.indexOf('=');
            if (equals > 0 && !line.startsWith('['))
                out.insert(QString::fromUtf8(line.left(equals).trimmed()), QString::fromUtf8(line.mid(equals + 1).trimmed()));
        }
        return out;
    }
    QByteArray settingsBytes() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

template<typename T>
T *findByText(QWidget *in, const QString &text)
{
    for (T *widget : in->findChildren<T *>()) {
        if (widget->text() == text)
            return widget;
    }
    return nullptr;
}
