#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class DevCloudAccounts;
class DevCloudHttpFrontend;
class QHttpServerRequest;

// The local development cloud service: the account endpoints and the
// clipboard list of the cloud interface, on 127.0.0.1, with its data in
// one JSON file under a data folder. Having no SMS gateway, it announces
// each code it issues through smsCodeIssued(). A development and test
// tool, not a production server.
//
// In-process use (tests): link mirelo_devcloud_lib, then
//     DevCloudServer server(tempDir.path());
//     QVERIFY(server.listen());            // port 0: a free port
//     AuthStore store(http, keychain, server.baseUrl());
class DevCloudServer : public QObject
{
    Q_OBJECT
public:
    struct ReceivedRequest
    {
        QByteArray method;
        QString path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const; // case-insensitive, empty when absent
    };

    // Request bodies above these are answered 413 before they are read.
    static constexpr qint64 maxClipboardBodyBytes = 64 * 1024 * 1024;
    static constexpr qint64 maxBodyBytes = 1024 * 1024; // every other path

    explicit DevCloudServer(const QString &dataDir, QObject *parent = nullptr);
    ~DevCloudServer() override;

    // Loads the data file and listens on 127.0.0.1 (port 0: any free port).
    // False, with errorString(), when the data file is damaged or the port is taken.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    QUrl baseUrl() const; // http://127.0.0.1:<port>
    QString errorString() const { return m_errorString; }
    QString dataFilePath() const;

    // Knobs for tests and development.
    void setSmsCooldownSeconds(int seconds) { m_smsCooldownMs = qint64(seconds) * 1000; } // default 30, 0 = none
    void setSmsCodeLifetimeSeconds(int seconds) { m_smsLifetimeMs = qint64(seconds) * 1000; } // default 600
    void setPasswordIterations(int iterations); // PBKDF2 rounds for new accounts, default 100000

    // How uploads of a clipboard list (PUT "/v1/clipboard") fare, to play a
    // service that cannot take them: ServerError answers 500 "server_error";
    // NoAnswer reads the request and never answers, so the client's time
    // limit ends it. Neither stores the list; both are still recorded.
    enum class UploadFault { None, ServerError, NoAnswer };
    void setUploadFault(UploadFault fault) { m_uploadFault = fault; }

    // The last code issued for the phone (registration or sign-in), while it is pending.
    std::optional<QString> lastSmsCode(const QString &phone) const;

    // Seeding and inspection for tests (phone = the account's 11-digit number).
    bool addAccount(const QString &phone, const QString &password, const std::optional<QString> &email = std::nullopt);
    std::optional<QString> issueToken(const QString &phone); // a new session token
    std::optional<QJsonArray> clipboardItems(const QString &phone) const;
    bool setClipboardItems(const QString &phone, const QJsonArray &items);

    // Every request received so far (the most recent 1000), oldest first,
    // bodies and passwords included: for tests only. On by default for the
    // in-process server; the program turns it off. Turning it off forgets
    // what was recorded.
    void setRecordRequests(bool record);
    QList<ReceivedRequest> receivedRequests() const { return m_requests; }
    void clearReceivedRequests() { m_requests.clear(); }

Q_SIGNALS:
    void smsCodeIssued(const QString &phone, const QString &code);

private:
    friend class DevCloudHttpFrontend;
    struct Reply
    {
        int status;
        QByteArray body;
        bool answered = true; // false: the connection is left without an answer
    };
    struct PendingCode
    {
        QString code;
        qint64 issuedAtMs;
        int failedAttempts = 0;
    };
    enum class CodeCheck { Ok, Invalid, Expired };

    Reply handle(const QHttpServerRequest &request);
    Reply me(const QHttpServerRequest &request);
    Reply logout(const QHttpServerRequest &request);
    Reply registerAccount(const QByteArray &body);
    Reply sendCode(const QString &purpose, const QByteArray &body);
    Reply login(const QByteArray &body);
    Reply clipboard(const QHttpServerRequest &request);

    std::optional<QString> bearerToken(const QHttpServerRequest &request) const;
    CodeCheck checkCode(const QString &purpose, const QString &phone, const QString &code);
    Reply saved(Reply success);

    static Reply error(int status, const char *code);
    static Reply json(const QJsonObject &object, int status = 200);

    std::unique_ptr<DevCloudAccounts> m_accounts;
    std::unique_ptr<DevCloudHttpFrontend> m_http;
    quint16 m_port = 0;
    QString m_errorString;
    qint64 m_smsCooldownMs = 30000;
    qint64 m_smsLifetimeMs = 600000;
    QElapsedTimer m_clock;
    QHash<QString, PendingCode> m_codes; // purpose + ":" + phone
    bool m_recordRequests = true;
    UploadFault m_uploadFault = UploadFault::None;
    QList<ReceivedRequest> m_requests;
};
