#include "DevCloudAccounts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cmath>

namespace {

constexpr qint64 referenceDateMs = 978307200000LL; // 2001-01-01T00:00:00Z

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + count));
    return bytes;
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

DevCloudAccounts::DevCloudAccounts(const QString &dataDir)
    : m_dataDir(dataDir)
    , m_filePath(QDir(dataDir).filePath(QStringLiteral("devcloud.json")))
{
}

bool DevCloudAccounts::load(QString *errorMessage)
{
    m_accounts.clear();
    m_sessions.clear();
    QFile file(m_filePath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *errorMessage = QStringLiteral("cannot read %1: %2").arg(m_filePath, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    const auto fail = [&](const QString &why) {
        *errorMessage = QStringLiteral("%1 is damaged (%2); move it away to start empty").arg(m_filePath, why);
        m_accounts.clear();
        m_sessions.clear();
        return false;
    };
    if (!doc.isObject())
        return fail(parseError.error != QJsonParseError::NoError ? parseError.errorString() : QStringLiteral("not an object"));
    const QJsonObject root = doc.object();
    for (const QJsonValue &v : root.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject o = v.toObject();
        Account a;
        a.id = QUuid::fromString(o.value(QStringLiteral("id")).toString());
        a.phone = o.value(QStringLiteral("phone")).toString();
        if (o.value(QStringLiteral("email")).isString())
            a.email = o.value(QStringLiteral("email")).toString();
        a.createdAt = QDateTime::fromMSecsSinceEpoch(
            referenceDateMs + std::llround(o.value(QStringLiteral("createdAt")).toDouble() * 1000.0), Qt::UTC);
        const QJsonObject pw = o.value(QStringLiteral("password")).toObject();
        a.salt = QByteArray::fromBase64(pw.value(QStringLiteral("salt")).toString().toLatin1());
        a.iterations = pw.value(QStringLiteral("iterations")).toInt();
        a.passwordHash = QByteArray::fromBase64(pw.value(QStringLiteral("hash")).toString().toLatin1());
        a.clipboard = o.value(QStringLiteral("clipboard")).toArray();
        if (a.id.isNull() || a.phone.isEmpty() || a.salt.isEmpty() || a.iterations <= 0 || a.passwordHash.isEmpty())
            return fail(QStringLiteral("an account record is incomplete"));
        m_accounts.append(a);
    }
    const QJsonObject sessions = root.value(QStringLiteral("sessions")).toObject();
    for (auto it = sessions.begin(); it != sessions.end(); ++it)
        m_sessions.insert(it.key().toLatin1(), QUuid::fromString(it.value().toString()));
    return true;
}

bool DevCloudAccounts::save(QString *errorMessage)
{
    QJsonArray accounts;
    for (const Account &a : std::as_const(m_accounts)) {
        QJsonObject o = userJson(a);
        o.insert(QStringLiteral("password"), QJsonObject{
            {QStringLiteral("salt"), QString::fromLatin1(a.salt.toBase64())},
            {QStringLiteral("iterations"), a.iterations},
            {QStringLiteral("hash"), QString::fromLatin1(a.passwordHash.toBase64())},
        });
        o.insert(QStringLiteral("clipboard"), a.clipboard);
        accounts.append(o);
    }
    QJsonObject sessions;
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it)
        sessions.insert(QString::fromLatin1(it.key()), uuidText(it.value()));
    const QJsonObject root{{QStringLiteral("accounts"), accounts}, {QStringLiteral("sessions"), sessions}};

    if (!QDir().mkpath(m_dataDir)) {
        *errorMessage = QStringLiteral("cannot create %1").arg(m_dataDir);
        return false;
    }
    QSaveFile file(m_filePath);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        *errorMessage = QStringLiteral("cannot write %1: %2").arg(m_filePath, file.errorString());
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *errorMessage = QStringLiteral("cannot write %1: %2").arg(m_filePath, file.errorString());
        return false;
    }
    return true;
}

const DevCloudAccounts::Account *DevCloudAccounts::findByPhone(const QString &phone) const
{
    for (const Account &a : m_accounts) {
        if (a.phone == phone)
            return &a;
    }
    return nullptr;
}

const DevCloudAccounts::Account *DevCloudAccounts::findByEmail(const QString &email) const
{
    for (const Account &a : m_accounts) {
        if (a.email && *a.email == email)
            return &a;
    }
    return nullptr;
}

const DevCloudAccounts::Account *DevCloudAccounts::findByToken(const QString &token) const
{
    const auto it = m_sessions.constFind(tokenDigest(token));
    if (it == m_sessions.cend())
        return nullptr;
    for (const Account &a : m_accounts) {
        if (a.id == *it)
            return &a;
    }
    return nullptr;
}

DevCloudAccounts::Account *DevCloudAccounts::findById(const QUuid &id)
{
    for (Account &a : m_accounts) {
        if (a.id == id)
            return &a;
    }
    return nullptr;
}

const DevCloudAccounts::Account &DevCloudAccounts::create(const QString &phone, const std::optional<QString> &email,
                                                          const QString &password)
{
    Account a;
    a.id = QUuid::createUuid();
    a.phone = phone;
    a.email = email;
    a.createdAt = QDateTime::currentDateTimeUtc();
    a.salt = randomBytes(16);
    a.iterations = m_iterations;
    a.passwordHash = derive(password, a.salt, a.iterations);
    m_accounts.append(a);
    return m_accounts.constLast();
}

bool DevCloudAccounts::checkPassword(const Account &account, const QString &password) const
{
    return constantTimeEqual(derive(password, account.salt, account.iterations), account.passwordHash);
}

QString DevCloudAccounts::issueToken(const QUuid &accountId)
{
    const QString token = QString::fromLatin1(
        randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    m_sessions.insert(tokenDigest(token), accountId);
    return token;
}

void DevCloudAccounts::revokeToken(const QString &token)
{
    m_sessions.remove(tokenDigest(token));
}

void DevCloudAccounts::setClipboard(const QUuid &accountId, const QJsonArray &items)
{
    if (Account *a = findById(accountId))
        a->clipboard = items;
}

QJsonObject DevCloudAccounts::userJson(const Account &account)
{
    QJsonObject o{
        {QStringLiteral("id"), uuidText(account.id)},
        {QStringLiteral("phone"), account.phone},
        {QStringLiteral("createdAt"), double(account.createdAt.toMSecsSinceEpoch() - referenceDateMs) / 1000.0},
    };
    if (account.email)
        o.insert(QStringLiteral("email"), *account.email);
    return o;
}

QByteArray DevCloudAccounts::tokenDigest(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

QByteArray DevCloudAccounts::derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}
