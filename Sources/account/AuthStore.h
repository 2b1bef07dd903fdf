#pragma once

#include "AccountUser.h"
#include "AuthRequest.h"
#include "AuthResult.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>

class HttpTransport;
class Keychain;

// Bounds of one cloud request: an answer body larger than maxAnswerBytes
// ends the call (HttpResponse::Error::TooLarge: the caller's undecodable
// answer), and a call still running after totalMs ends as a time-out, on top
// of the 15 s allowed without any data moving.
struct CloudRequestLimits
{
    qint64 maxAnswerBytes;
    int totalMs;
};

// The one account object of the application: who is signed in, the state
// the sign-in screen shows, the sign-in flows, the access token in the
// keychain, and the one request function of the cloud interface.
//
// Every published property's NOTIFY signal fires on every assignment, also
// when the value is unchanged; observers that need the new value read the
// property from the slot.
class AuthStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<AccountUser> currentUser READ currentUser NOTIFY currentUserChanged)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY currentUserChanged)
    Q_PROPERTY(bool isRestoring READ isRestoring NOTIFY isRestoringChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(std::optional<QString> registrationCompletedPhone READ registrationCompletedPhone NOTIFY registrationCompletedPhoneChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)

public:
    static QUrl defaultApiBaseUrl();      // fixed at build time
    static QString defaultKeychainService(); // bundle identifier + ".auth"
    static QString keychainAccount();       // "access-token"

    // Starts the session restore on the next turn of the event loop.
    // Tests pass the address of a local service and their own keychain service.
    AuthStore(HttpTransport &http, Keychain &keychain, const QUrl &apiBaseUrl = defaultApiBaseUrl(),
              const QString &keychainService = defaultKeychainService(), QObject *parent = nullptr);
    ~AuthStore() override;

    // --- published state
    const std::optional<AccountUser> &currentUser() const { return m_currentUser; }
    bool isLoggedIn() const { return m_currentUser.has_value(); }
    bool isRestoring() const { return m_isRestoring; }
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString> &registrationCompletedPhone() const { return m_registrationCompletedPhone; }
    QString message() const { return m_message; }
    void setMessage(const QString &message); // views may assign it too

    // The access token as stored in the keychain right now; when storing it
    // failed after this run's sign-in, the copy kept in memory for this run.
    // A keychain that does not answer in time gives none for this call only.
    std::optional<QString> tokenForAPI() const;

    // --- the cloud interface
    // Asynchronous; see AuthRequest. The result arrives on the main thread.
    // Path slashes at either end are ignored; 15 s transfer timeout; never
    // answered from a cache; success is a 2xx status. A token holding a
    // control character is never sent: the request fails as an invalid response.
    AuthRequest *request(const QString &path, const QByteArray &method = "GET",
                         const std::optional<QByteArray> &body = std::nullopt,
                         const std::optional<QString> &token = std::nullopt,
                         CloudRequestLimits limits = accountRequestLimits);
    // The account endpoints' answers are a few hundred bytes.
    static constexpr CloudRequestLimits accountRequestLimits{1024 * 1024, 60000};
    // The history list: up to 500 entries with their texts and HTML.
    static constexpr CloudRequestLimits historyRequestLimits{qint64(64) * 1024 * 1024, 120000};
    // Tests: no request's total deadline is longer than this (0: as given).
    void setTotalDeadlineCapForTesting(int ms) { m_totalDeadlineCapMs = ms; }
    // The URL a request for `path` goes to.
    QUrl urlForPath(const QString &path) const;

    // --- flows; outcomes are reported through the published state, chiefly `message`
    // Registration ("register" is a C++ keyword).
    void registerAccount(const QString &phoneInput, const QString &emailInput, const QString &smsCode,
                         const QString &password, const QString &confirmation);
    std::optional<QString> consumeRegistrationCompletedPhone();
    void sendRegistrationCode(const QString &phoneInput);
    void sendLoginCode(const QString &phoneInput);
    void login(const QString &phoneInput, const QString &password);
    void loginWithSMSCode(const QString &phoneInput, const QString &smsCode);
    // Not offered by the service yet: only sets the message.
    void resetPassword(const QString &phoneInput, const QString &emailInput, const QString &newPassword,
                       const QString &confirmation);
    // Signs out at once and tells the service afterwards.
    void logout();
    // Called by an observer of the sign-out (while currentUserChanged is
    // delivered): the service is told of the sign-out, which revokes the
    // token, only after this request has finished.
    void deferLogoutNotice(AuthRequest *request);

Q_SIGNALS:
    void currentUserChanged();
    void isRestoringChanged();
    void isBusyChanged();
    void registrationCompletedPhoneChanged();
    void messageChanged();

private:
    void setCurrentUser(const std::optional<AccountUser> &user);
    void setIsRestoring(bool value);
    void setIsBusy(bool value);
    void setRegistrationCompletedPhone(const std::optional<QString> &phone);

    void restoreSession();
    void restoreWithToken(const std::optional<QString> &token);
    void sendLogoutNotice(const QString &token);
    void login(const QString &phoneInput, const std::optional<QString> &password,
               const std::optional<QString> &smsCode);
    void sendCode(const QString &path, const QString &phoneInput);
    void performRegistration(const QString &path, const QJsonObject &payload, const QString &phone);
    void performAuth(const QString &path, const QJsonObject &payload, const QString &successMessage);

    static std::optional<QString> tokenFromBytes(const std::optional<QByteArray> &bytes); // none unless UTF-8
    std::optional<QString> accessToken() const;
    void saveAccessToken(const QString &token);
    void deleteAccessToken();

    HttpTransport &m_http;
    Keychain &m_keychain;
    const QUrl m_apiBaseUrl;
    const QString m_keychainService;

    std::optional<AccountUser> m_currentUser;
    bool m_isRestoring = true;
    bool m_isBusy = false;
    std::optional<QString> m_registrationCompletedPhone;
    QString m_message;
    // Only when the keychain refused to store this run's token; never persisted.
    std::optional<QString> m_sessionToken;
    // Requests the pending sign-out notice waits for.
    QList<QPointer<AuthRequest>> m_logoutWaits;
    bool m_collectingLogoutWaits = false;
    int m_totalDeadlineCapMs = 0;
};
