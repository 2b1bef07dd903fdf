/*
 * Keeps accounts and login sessions in memory and moves them to and from one JSON file. load()
 * fills both containers and save() writes them out; the methods that change them in between do not
 * write anything, so a caller must follow them with save() to make a change last. A session maps
 * the digest of a token to an account id, and a token is resolved by hashing it, finding the id
 * and then the account. load() and save() have to agree on every field, because a record of
 * another shape makes the whole load fail.
 */
#include "DevCloudAccounts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 referenceDateMs = 978307200000LL; // 2001-01-01T00:00:00Z

// The buffer is filled in 32-bit words, so count must be a multiple of 4: the 16-byte salt takes 4
// words and the 32-byte token 8.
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

// A UUID text, in the one form save() writes or any letter case.
std::optional<QUuid> readUuid(const QJsonValue &value)
{
    // QUuid::fromString() also takes other spellings, such as one in braces, so the pattern admits
    // only the 36-character form. \z is used because $ would also match before a trailing newline.
    static const QRegularExpression form(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    return QUuid::fromString(value.toString());
}

// Non-empty base64 text in the form save() writes it back.
std::optional<QByteArray> readBase64(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Encoding the bytes again catches text that decodes but is not in the written form: QQ
    // decodes to the letter A, which encodes as QQ== and is therefore refused.
    if (!decoded || decoded.decoded.isEmpty() || QString::fromLatin1(decoded.decoded.toBase64()) != text)
        return std::nullopt;
    return decoded.decoded;
}

// Collects the differences of all bytes instead of stopping at the first, so the time taken does
// not tell how many leading bytes matched. Only a difference in length returns early.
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
    // Clears both containers again, so a failure halfway through the records leaves no partly
    // loaded state behind.
    const auto fail = [&](const QString &why) {
        *errorMessage = QStringLiteral("%1 is damaged (%2); move it away to start empty").arg(m_filePath, why);
        m_accounts.clear();
        m_sessions.clear();
        return false;
    };
    if (!doc.isObject())
        return fail(parseError.error != QJsonParseError::NoError ? parseError.errorString() : QStringLiteral("not an object"));
    // Anything read loosely here would be written back changed at the next
    // save, so every field must have exactly the shape save() writes.
    const QJsonObject root = doc.object();
    const QJsonValue accounts = root.value(QStringLiteral("accounts"));
    const QJsonValue sessions = root.value(QStringLiteral("sessions"));
    if (!accounts.isArray())
        return fail(QStringLiteral("\"accounts\" is not an array"));
    if (!sessions.isObject())
        return fail(QStringLiteral("\"sessions\" is not an object"));
    for (const QJsonValue &v : accounts.toArray()) {
        const auto a = readAccount(v);
        if (!a)
            return fail(QStringLiteral("an account record is incomplete or malformed"));
        // Looks only at the accounts accepted so far, which is enough to catch every pair, since
        // each record is checked before it is appended.
        if (findByPhone(a->phone) || findById(a->id))
            return fail(QStringLiteral("two accounts share the number %1 or an id").arg(a->phone));
        m_accounts.append(*a);
    }
    const QJsonObject sessionMap = sessions.toObject();
    for (auto it = sessionMap.begin(); it != sessionMap.end(); ++it) {
        // Lower case only, as tokenDigest() produces it: lookups compare bytes, so a key in upper
        // case could never be found.
        static const QRegularExpression digest(QStringLiteral("\\A[0-9a-f]{64}\\z"));
        const auto id = readUuid(it.value());
        if (!digest.match(it.key()).hasMatch() || !id)
            return fail(QStringLiteral("a session record is malformed"));
        m_sessions.insert(it.key().toLatin1(), *id);
    }
    return true;
}

std::optional<DevCloudAccounts::Account> DevCloudAccounts::readAccount(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue phone = o.value(QStringLiteral("phone"));
    const QJsonValue email = o.value(QStringLiteral("email"));
    const QJsonValue createdAt = o.value(QStringLiteral("createdAt"));
    const QJsonValue password = o.value(QStringLiteral("password"));
    const QJsonValue clipboard = o.value(QStringLiteral("clipboard"));
    const auto id = readUuid(o.value(QStringLiteral("id")));
    // The email may be left out, but a JSON null is neither undefined nor a string and makes the
    // record malformed.
    if (!id || !phone.isString() || phone.toString().isEmpty() || !(email.isUndefined() || email.isString())
        || !createdAt.isDouble() || !std::isfinite(createdAt.toDouble()) || !password.isObject() || !clipboard.isArray())
        return std::nullopt;
    const QJsonObject pw = password.toObject();
    const auto salt = readBase64(pw.value(QStringLiteral("salt")));
    const auto hash = readBase64(pw.value(QStringLiteral("hash")));
    const QJsonValue iterations = pw.value(QStringLiteral("iterations"));
    const double rounds = iterations.toDouble();
    // JSON numbers arrive as doubles, so the count must be whole and between 1 and the largest int
    // before the cast below; 1000.5 is refused rather than cut to 1000.
    if (!salt || !hash || !iterations.isDouble() || rounds < 1 || rounds > std::numeric_limits<int>::max()
        || rounds != std::floor(rounds))
        return std::nullopt;

    Account a;
    a.id = *id;
    a.phone = phone.toString();
    if (email.isString())
        a.email = email.toString();
    // The file counts seconds from 2001 and Qt milliseconds from 1970: 86400.5 becomes 86400500 ms
    // after the reference, 2001-01-02T00:00:00.500Z. Rounding keeps a product just below a whole
    // millisecond from losing one.
    a.createdAt = QDateTime::fromMSecsSinceEpoch(referenceDateMs + std::llround(createdAt.toDouble() * 1000.0), Qt::UTC);
    a.salt = *salt;
    a.iterations = int(rounds);
    a.passwordHash = *hash;
    a.clipboard = clipboard.toArray();
    return a;
}

bool DevCloudAccounts::save(QString *errorMessage)
{
    QJsonArray accounts;
    for (const Account &a : std::as_const(m_accounts)) {
        // Starts from the public form of the account; the password data and clipboard are added
        // only here, so userJson() never exposes them.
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
    // Without the fallback, open() fails when no temporary file can be created, instead of
    // overwriting the existing file in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        *errorMessage = QStringLiteral("cannot write %1: %2").arg(m_filePath, file.errorString());
        return false;
    }
    // Set on the temporary file before any content is written; commit() then renames that file
    // over the old one. Only the owner may read the hashes and digests.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *errorMessage = QStringLiteral("cannot write %1: %2").arg(m_filePath, file.errorString());
        return false;
    }
    return true;
}

// Matches the exact text. The pointer leads into m_accounts, so it must not be kept across
// create() or load(), which change the list.
const DevCloudAccounts::Account *DevCloudAccounts::findByPhone(const QString &phone) const
{
    for (const Account &a : m_accounts) {
        if (a.phone == phone)
            return &a;
    }
    return nullptr;
}

// Accounts without an email are skipped, so an empty search text does not match them.
const DevCloudAccounts::Account *DevCloudAccounts::findByEmail(const QString &email) const
{
    for (const Account &a : m_accounts) {
        if (a.email && *a.email == email)
            return &a;
    }
    return nullptr;
}

// Returns null both for an unknown token and for a session whose id belongs to no account.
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

// Does not look for duplicates: the caller must first make sure that the phone number is non-empty
// and unused, since load() refuses a file that breaks either rule. The returned reference holds
// only until the list changes again.
const DevCloudAccounts::Account &DevCloudAccounts::create(const QString &phone, const std::optional<QString> &email,
                                                          const QString &password)
{
    Account a;
    a.id = QUuid::createUuid();
    a.phone = phone;
    a.email = email;
    a.createdAt = QDateTime::currentDateTimeUtc();
    a.salt = randomBytes(16);
    // Stored with the account, so a later change of m_iterations affects new accounts only and
    // existing passwords still verify.
    a.iterations = m_iterations;
    a.passwordHash = derive(password, a.salt, a.iterations);
    m_accounts.append(a);
    return m_accounts.constLast();
}

bool DevCloudAccounts::checkPassword(const Account &account, const QString &password) const
{
    return constantTimeEqual(derive(password, account.salt, account.iterations), account.passwordHash);
}

// The 32 random bytes give 43 characters of URL-safe base64 without padding. Only the digest is
// kept, so the returned text cannot be recovered later. Earlier tokens of the account stay valid.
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

// Replaces the whole list; an unknown id is silently ignored.
void DevCloudAccounts::setClipboard(const QUuid &accountId, const QJsonArray &items)
{
    if (Account *a = findById(accountId))
        a->clipboard = items;
}

// The inverse of the date and id handling in readAccount(): 1500 ms after the reference is written
// as 1.5. A missing email is left out, not written as null.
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

// The file records the salt and iterations but not the hash function or the length of 32 bytes, so
// changing either here would make checkPassword() fail for every stored account.
QByteArray DevCloudAccounts::derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}
