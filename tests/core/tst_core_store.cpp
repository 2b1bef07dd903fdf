/*
 * Runs the clipboard store, its sign-in state and its account files against a harness that
 * supplies the cloud, keychain, clipboard and workspace, and checks what reaches memory, disk and
 * the cloud. The usual path is: sign in, change a file or copy something, sign in again to force a
 * reload, then compare the result. File work happens on other threads, so the tests call
 * flushFiles() before reading what a save left, or use the waiting macros for timers and the
 * network. A few tests drive AccountFiles directly, without a store.
 */
#include "AccountFiles.h"
#include "CoreTestSupport.h"
#include "QAListFile.h"
#include "UnconfirmedChanges.h"

#include <QBuffer>
#include <QImage>
#include <QLocalServer>
#include <QSignalSpy>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The two accounts that tests sign in with. Having two shows that one account's history and
// questions don't appear in the other's.
const QString phoneA = QStringLiteral("13800000001");
const QString phoneB = QStringLiteral("13800000002");
// The question of the entry an account gets when it has no usable Q&A entries of its own. Tests
// recognise that default list by this text.
const QString sampleQuestion = QStringLiteral("怎么申请退款？");

// Builds the bytes of a history file with the program's own encoder, so a test that plants them
// exercises the real format. The result is a JSON array, and some tests cut off its closing
// bracket to append an entry by hand.
QByteArray historyJson(const QStringList &titles)
{
    QList<ClipboardItem> items;
    for (const QString &t : titles)
        items.append(textItem(t));
    return ClipboardItem::listToJsonBytes(items);
}

// Finds the copies made when a data file could not be understood, by the suffix that follows the
// original name. QDir::Files limits the result to regular files, so a test dealing with folders,
// sockets or links needs a wider listing.
QStringList setAsideFiles(const QString &dir, const QString &name)
{
    return QDir(dir).entryList({name + QStringLiteral(".unreadable-*")}, QDir::Files);
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and runs a test with a matching
// _data function once for each row. The tests build their own harness or temporary folder, so they
// share no state and can be run singly.
class TestCoreStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startSignedOutReloadsTwiceAndTouchesNoFile()
    {
        StoreHarness h;
        h.start();
        // The reload inside the constructor has run; one more is queued.
        QSignalSpy reloads(h.store.get(), &ClipboardStore::migrationMessageChanged);
        QVERIFY(h.settle());
        QTRY_VERIFY(!h.auth->isRestoring());
        // Exactly one signal here means two reloads in total, because the spy was attached after
        // the constructor had already done the first. The signal is emitted once a reload, which
        // is why it serves as a counter.
        QCOMPARE(reloads.size(), 1);
        QVERIFY(h.store->items().isEmpty());
        QVERIFY(h.store->qaEntries().isEmpty());
        // Even the data folder must not appear: without an account, neither reload may create
        // anything on disk.
        QVERIFY(!QFileInfo::exists(h.root()));
        QCOMPARE(h.requests("GET"), 0);
        // Nothing is captured while nobody is signed in.
        h.clipboard.setText(QStringLiteral("signed out"));
        // Gives a capture timer time to tick. Without the wait the list would be empty whether or
        // not a timer was running.
        QTest::qWait(400);
        QVERIFY(h.store->items().isEmpty());
    }

    // The token is stored before the start, so the store is constructed while nobody is signed in
    // yet and learns of the account later. That later change is what causes the third reload.
    void restoredAccountReloadsAThirdTime()
    {
        StoreHarness h;
        h.addAccount(phoneA);
        h.storeToken(phoneA);
        h.start();
        QSignalSpy reloads(h.store.get(), &ClipboardStore::migrationMessageChanged);
        QTRY_VERIFY(h.auth->currentUser().has_value());
        QVERIFY(h.settle());
        QCOMPARE(reloads.size(), 2); // the queued one, then the restore's
        QCOMPARE(h.store->qaEntries().size(), 1);
        QCOMPARE(h.store->qaEntries().first().question, sampleQuestion);
        QVERIFY(QFileInfo::exists(h.qaFile()));
        // Three reloads but one GET: a reload without an account starts no pull.
        QCOMPARE(h.requests("GET"), 1);
        // The capture timer runs for the account.
        QVERIFY(h.copyText(QStringLiteral("hello")));
        QCOMPARE(titles(h.store->items()), QStringList{"hello"});
        // The copy is in memory at once but is written by the file threads. Flushing first ensures
        // that the file read next already holds it.
        h.store->flushFiles();
        QCOMPARE(titles(*ClipboardItem::listFromJsonBytes(readFile(h.historyFile()))), QStringList{"hello"});
    }

    // Covers the other order from the restore test: the account is known before the store exists,
    // so the constructor's own reload already has something to load.
    void constructedSignedInLoadsTheAccount()
    {
        StoreHarness h;
        h.addAccount(phoneA);
        h.storeToken(phoneA);
        // The sign-in store is built by hand because start() would also construct the clipboard
        // store, before the restore had finished.
        h.auth = std::make_unique<AuthStore>(h.http, h.keychain, h.cloud->baseUrl(), h.service);
        QTRY_VERIFY(h.auth->currentUser().has_value());
        QVERIFY(h.settle());
        // Written only after the restore, since the path of the history file follows the account
        // that is signed in.
        QVERIFY(writeFile(h.historyFile(), historyJson({"one", "two"})));
        // Forgets the requests of the restore, so that the list below shows only what the
        // clipboard store sends.
        h.http.sent.clear();
        // Pulls are held unanswered. The first is therefore still under way when the second reload
        // comes, and the file's entries can't be replaced by an answer from the cloud.
        h.http.hold = isPull;

        h.store = std::make_unique<ClipboardStore>(*h.auth, h.clipboard, h.workspace, h.settings, h.dataDir.path());
        // The reload inside the constructor loads the account, then starts a pull.
        h.store->flushFiles(); // read on the file threads
        QCOMPARE(titles(h.store->items()), QStringList({"one", "two"}));
        QCOMPARE(h.store->qaEntries().size(), 1);
        QCOMPARE(h.http.sent, QList<QByteArray>{"GET /v1/clipboard"});
        QSignalSpy reloads(h.store.get(), &ClipboardStore::migrationMessageChanged);

        // The queued reload loads again, and its pull cancels the constructor's.
        QVERIFY(h.settle());
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(titles(h.store->items()), QStringList({"one", "two"}));
        QCOMPARE(h.http.sent, (QList<QByteArray>{"GET /v1/clipboard", "GET /v1/clipboard"}));
        QCOMPARE(h.http.cancelled, QList<QByteArray>{"GET /v1/clipboard"});
        // Two pulls were sent and one was cancelled, so one is still waiting. More than one would
        // mean that an outdated pull could still deliver its list.
        QCOMPARE(h.http.heldCount(), 1);
    }

    void signOutAndAnotherAccount()
    {
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        // Taken while A is signed in, because accountDir() gives another folder once B is.
        const QString dirA = h.accountDir();
        QVERIFY(h.copyText(QStringLiteral("from A")));
        h.store->setSelectedSection(SidebarSection::calculator);
        h.store->setCalculatorHistory({QStringLiteral("1 + 1 = 2")});
        // The wording differs from the sample question but is close enough to find its answer. The
        // non-empty answer below matters: otherwise the check that sign-out clears it would prove
        // nothing.
        h.store->setQAQuestion(QStringLiteral("我要退款"));
        QVERIFY(!h.store->qaAnswer().isEmpty());

        h.auth->logout();
        QVERIFY(h.settle());
        QVERIFY(h.store->items().isEmpty());
        QVERIFY(h.store->qaEntries().isEmpty());
        QCOMPARE(h.store->qaQuestion(), QString());
        QCOMPARE(h.store->qaAnswer(), QString());
        QCOMPARE(h.store->qaMatchedQuestion(), QString());
        // The selected section and the calculator's history belong to the program and not to an
        // account, so they survive the sign-out that clears the clipboard list and the Q&A state.
        QCOMPARE(h.store->selectedSection(), SidebarSection::calculator);
        QCOMPARE(h.store->calculatorHistory(), QStringList{"1 + 1 = 2"});
        QVERIFY(QFileInfo::exists(dirA + "/clipboard-items.json"));
        h.clipboard.setText(QStringLiteral("while signed out"));
        QTest::qWait(400);
        QVERIFY(h.store->items().isEmpty());

        QVERIFY(h.login(phoneB));
        QVERIFY(h.accountDir() != dirA);
        QVERIFY(QFileInfo(h.accountDir()).isDir());
        // B sees none of A's history; the change made while signed out is captured once.
        QTRY_COMPARE(titles(h.store->items()), QStringList{"while signed out"});
        // Leaves time for further polls. The same clipboard content must not be captured again on
        // a later tick.
        QTest::qWait(400);
        QCOMPARE(h.store->items().size(), 1);
        QCOMPARE(titles(*ClipboardItem::listFromJsonBytes(readFile(dirA + "/clipboard-items.json"))),
                 QStringList{"from A"});
    }

    // The poll timer runs on until the reload that follows an account change;
    // a tick in between belongs to no account.
    void aPollBeforeTheReloadCapturesNothing_data()
    {
        QTest::addColumn<bool>("otherAccount");
        QTest::newRow("sign-out") << false;
        QTest::newRow("another account") << true;
    }

    void aPollBeforeTheReloadCapturesNothing()
    {
        QFETCH(bool, otherAccount);
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        QVERIFY(h.copyText(QStringLiteral("from A")));
        const QString dirA = h.accountDir();
        // An image is used so that the clipboard content clearly differs from the text captured
        // before. A poll that wrongly ran for an account would then have something new to add.
        QImage image(5, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));

        bool changedInTheGap = false;
        // Declared after the harness, so it is destroyed first and takes the connection with it.
        // The handler can't run during the harness's teardown, when the locals it refers to are
        // going away.
        QObject context;
        // The handler runs inside the account-change signal, before the reload that follows it,
        // and polls by hand. This hits the short gap every time instead of hoping that the timer
        // ticks there.
        connect(h.auth.get(), &AuthStore::currentUserChanged, &context, [&] {
            h.clipboard.setContent(mime({{QStringLiteral("image/png"), png}}));
            const QList<ClipboardItem> before = h.store->items();
            h.store->pollPasteboardNow();
            // Compares the list just before and after the poll, not with an empty list, because
            // A's entries may still be in memory at this moment.
            changedInTheGap = h.store->items() != before;
        });
        if (otherAccount) {
            QVERIFY(h.login(phoneB));
        } else {
            h.auth->logout();
            QVERIFY(h.settle());
        }
        QVERIFY(!changedInTheGap);
        // No folder for a nameless account may come into being: a capture in the gap must be
        // dropped, not filed elsewhere.
        QVERIFY(!QFileInfo::exists(h.root() + "/guest"));
        QCOMPARE(titles(*ClipboardItem::listFromJsonBytes(readFile(dirA + "/clipboard-items.json"))),
                 QStringList{"from A"});
        if (otherAccount) {
            // The change is the new account's first, taken by its own timer.
            QTRY_COMPARE(titles(h.store->items()), QStringList{"图片"});
            QCOMPARE(titles(*ClipboardItem::listFromJsonBytes(readFile(h.historyFile()))), QStringList{"图片"});
        } else {
            QVERIFY(h.store->items().isEmpty());
        }
    }

    // Signing in to the account that is already active is not skipped as "no change": it reloads
    // once, pulls once and clears the question, while the history comes back. Many tests below
    // rely on this to make the store read files they have just planted.
    void sameAccountAgainReloadsCompletely()
    {
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        QVERIFY(h.copyText(QStringLiteral("kept")));
        h.store->setQAQuestion(QStringLiteral("售后"));
        QSignalSpy reloads(h.store.get(), &ClipboardStore::migrationMessageChanged);
        const int gets = h.requests("GET");
        QVERIFY(h.login(phoneA));
        QTRY_COMPARE(reloads.size(), 1);
        QVERIFY(h.settle());
        QCOMPARE(h.store->qaQuestion(), QString());
        QCOMPARE(titles(h.store->items()), QStringList{"kept"});
        QCOMPARE(h.requests("GET"), gets + 1);
    }

    // The rows vary what exists before the copy. An existing marker stops it, and files the
    // account already has win over those in the root folder. In the row with its own files the
    // question is the sample one, because the first sign-in already wrote a Q&A list for the
    // account.
    void migration_data()
    {
        QTest::addColumn<bool>("rootFiles");
        QTest::addColumn<bool>("accountFiles"); // the account has its own files already
        QTest::addColumn<bool>("marker");
        QTest::addColumn<QStringList>("expected"); // history of the first account
        QTest::addColumn<QString>("expectedQuestion");

        QTest::newRow("copied") << true << false << false << QStringList{"old 1", "old 2"} << "old q";
        QTest::newRow("account has its own") << true << true << false << QStringList{"own"} << sampleQuestion;
        QTest::newRow("marker exists") << true << false << true << QStringList{} << sampleQuestion;
        QTest::newRow("nothing to copy") << false << false << false << QStringList{} << sampleQuestion;
    }

    void migration()
    {
        QFETCH(bool, rootFiles);
        QFETCH(bool, accountFiles);
        QFETCH(bool, marker);
        QFETCH(QStringList, expected);
        QFETCH(QString, expectedQuestion);

        StoreHarness h;
        const QByteArray rootBytes = historyJson({"old 1", "old 2"});
        // Called at one of two moments: before the first sign-in for a plain migration, or after
        // it when the account must have its own files first.
        const auto placeRootFiles = [&] {
            if (rootFiles) {
                QVERIFY(writeFile(h.root() + "/clipboard-items.json", rootBytes));
                QVERIFY(writeFile(h.root() + "/qa-entries.json", QAEntry::listToJsonBytes({QAEntry("old q", "old a")})));
            }
            if (marker)
                QVERIFY(writeFile(h.root() + "/legacy-data-migrated-to.txt", "anything"));
        };
        if (!accountFiles)
            placeRootFiles();
        QVERIFY(h.startSignedIn(phoneA));
        if (accountFiles) {
            // The first sign-in gave the account its files; migrate again into it.
            QFile::remove(h.root() + "/legacy-data-migrated-to.txt");
            placeRootFiles();
            QVERIFY(writeFile(h.historyFile(), historyJson({"own"})));
            QVERIFY(h.login(phoneA));
        }
        QCOMPARE(titles(h.store->items()), expected);
        QCOMPARE(h.store->qaEntries().first().question, expectedQuestion);
        // Migration copies and does not move: the files in the root folder must keep their bytes.
        if (rootFiles)
            QCOMPARE(readFile(h.root() + "/clipboard-items.json"), rootBytes);
        // The marker is written even when there was nothing to copy, and names the account that
        // was signed in. One that exists already keeps its text, here "anything", so its presence
        // counts and not its content.
        QCOMPARE(QString::fromUtf8(readFile(h.root() + "/legacy-data-migrated-to.txt")),
                 marker ? QStringLiteral("anything") : PlainJson::uuidText(h.auth->currentUser()->id));

        // A second account later receives nothing.
        QVERIFY(h.login(phoneB));
        QVERIFY(h.store->items().isEmpty());
        QCOMPARE(h.store->qaEntries().first().question, sampleQuestion);
    }

    // A save the program did not live to finish (given up at a quit, or a
    // crash) leaves its temporary file; the next start removes it. Nothing
    // else goes, whatever its name: only a regular file of this user with
    // a name the program's own saves of a data file give proves it its own.
    void aStartRemovesOnlyWhatUnfinishedSavesLeft_data()
    {
        QTest::addColumn<bool>("inRoot"); // else in the account's folder
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // "file", "link", "folder", "another user's"
        QTest::addColumn<bool>("removed");
        // A hidden name is built as a dot, the data file's name and this suffix. Rows that break
        // just one part of the pattern must survive: ".notes.txt" names no data file, and
        // appending "1" makes the random part nine characters instead of eight.
        const QString save = QStringLiteral(".mirelo-save-Ab3dE9xQ");
        const QString qa = QStringLiteral(".qa-entries.json") + save;
        QTest::newRow("a Q&A list's save") << false << qa << "file" << true;
        QTest::newRow("a history's save") << false << ".clipboard-items.json" + save << "file" << true;
        QTest::newRow("a save of the unconfirmed changes")
            << false << "." + UnconfirmedChanges::fileName() + save << "file" << true;
        QTest::newRow("a save of the migration's marker")
            << true << ".legacy-data-migrated-to.txt" + save << "file" << true;
        QTest::newRow("the user's backup") << false << "qa-entries.json.backup" << "file" << false;
        QTest::newRow("a list set aside") << false << "qa-entries.json.unreadable-20261218-060033" << "file" << false;
        QTest::newRow("a name other programs give") << false << "qa-entries.json.AbC123" << "file" << false;
        QTest::newRow("a save's name, of no data file") << false << ".notes.txt" + save << "file" << false;
        QTest::newRow("a save's name, longer") << false << qa + "1" << "file" << false;
        QTest::newRow("a link with a save's name") << false << qa << "link" << false;
        QTest::newRow("a folder with a save's name") << false << qa << "folder" << false;
        QTest::newRow("another user's file with a save's name") << false << qa << "another user's" << false;
    }
    void aStartRemovesOnlyWhatUnfinishedSavesLeft()
    {
        QFETCH(bool, inRoot);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        // Changing a file's owner needs root, so the row is skipped for other users instead of
        // failing.
        if (kind == QLatin1String("another user's") && geteuid() != 0)
            QSKIP("only root can give a file to another user");
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        QVERIFY(h.copyText(QStringLiteral("kept")));
        QVERIFY(h.settle());
        const QString path = (inRoot ? h.root() : h.accountDir()) + QLatin1Char('/') + name;
        const QString target = h.dataDir.filePath(QStringLiteral("elsewhere.json"));
        // Cut off in the middle of a string, as an interrupted write would leave it. For files
        // that must stay, the same bytes are compared again at the end.
        const QByteArray piece = "[{\"question\":\"half";
        if (kind == QLatin1String("link")) {
            QVERIFY(writeFile(target, piece));
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        } else {
            QVERIFY(writeFile(path, piece));
            if (kind == QLatin1String("another user's"))
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }

        // The program starts again.
        h.store.reset();
        h.auth.reset();
        QVERIFY(h.startSignedIn(phoneA));
        QCOMPARE(titles(h.store->items()), QStringList{"kept"});
        const QFileInfo after(path);
        // exists() follows a link and is false when its target is gone, so isSymLink() is asked as
        // well. A link left in place then still counts as present.
        QCOMPARE(after.exists() || after.isSymLink(), !removed);
        if (kind == QLatin1String("link")) {
            QVERIFY(after.isSymLink());
            // Removing through the link would harm a file outside the account's folder, so the
            // target is checked as well as the link.
            QCOMPARE(readFile(target), piece);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
        } else if (!removed) {
            QCOMPARE(readFile(path), piece);
        }
    }

    // An empty Q&A list is saved as "[]", yet the next load treats it like a missing one and
    // offers the sample again. The history behaves differently: there an empty array stays empty.
    void sampleQAComesBackAfterRemovingAll()
    {
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        QCOMPARE(h.store->qaEntries().size(), 1);
        QCOMPARE(QAEntry::listFromJsonBytes(readFile(h.qaFile())), h.store->qaEntries());
        h.store->removeQA(h.store->qaEntries().first());
        h.store->flushFiles();
        QCOMPARE(readFile(h.qaFile()), QByteArray("[]"));
        QVERIFY(h.login(phoneA));
        QCOMPARE(h.store->qaEntries().size(), 1);
        QCOMPARE(h.store->qaEntries().first().question, sampleQuestion);
    }

    void emptyHistoryArrayStaysEmpty()
    {
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        QVERIFY(writeFile(h.historyFile(), "[]"));
        QVERIFY(h.login(phoneA));
        QVERIFY(h.store->items().isEmpty());
        // The pull found an empty cloud list and uploaded the (empty) history.
        QCOMPARE(readFile(h.historyFile()), QByteArray("[]"));
    }

    // Any number is a date: a far one must not set the history aside.
    void farDatesLoad_data()
    {
        QTest::addColumn<QByteArray>("createdAt");
        QTest::newRow("1e15 s") << QByteArray("1e15");
        QTest::newRow("-1e15 s") << QByteArray("-1e15");
        QTest::newRow("1e300 s") << QByteArray("1e300");
        QTest::newRow("integer") << QByteArray("123456789012345678");
    }

    void farDatesLoad()
    {
        QFETCH(QByteArray, createdAt);
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        // Cuts the closing bracket off a valid array and appends an entry by hand, because the
        // extreme number has to reach the decoder exactly as written and not through a date type.
        const QByteArray content = historyJson({"recent"}).chopped(1)
            + ",{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"kind\":\"text\",\"title\":\"far\",\"createdAt\":"
            + createdAt + "}]";
        QVERIFY(writeFile(h.historyFile(), content));
        QVERIFY(h.login(phoneA));
        QCOMPARE(titles(h.store->items()), (QStringList{"recent", "far"}));
        QVERIFY(setAsideFiles(h.accountDir(), "clipboard-items.json").isEmpty());
        // Saved again, it still reads.
        QVERIFY(h.copyText(QStringLiteral("after")));
        h.store->flushFiles();
        QCOMPARE(titles(*ClipboardItem::listFromJsonBytes(readFile(h.historyFile()))),
                 (QStringList{"after", "recent", "far"}));
    }

    void unreadableFileIsSetAside_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        // One good entry followed by one that doesn't decode. The file is judged as a whole: the
        // good entry is not rescued into the list, but stays in the copy set aside.
        const QByteArray oneBad = historyJson({"good"}).chopped(1)
            + ",{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"kind\":\"file\",\"title\":\"x\"}]";
        QTest::newRow("history not json") << "clipboard-items.json" << QByteArray("{not json");
        QTest::newRow("history one bad entry") << "clipboard-items.json" << oneBad;
        // An empty file is not an empty history. Only an array, such as "[]", means that there are
        // no entries.
        QTest::newRow("history empty file") << "clipboard-items.json" << QByteArray();
        QTest::newRow("qa not json") << "qa-entries.json" << QByteArray("\x89PNG\r\n");
        QTest::newRow("qa entry without note") << "qa-entries.json"
                                               << QByteArray("[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"question\":\"q\",\"answer\":\"a\",\"aliases\":\"\",\"keywords\":\"\",\"category\":\"\",\"enabled\":true}]");
    }

    void unreadableFileIsSetAside()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);

        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        const QString path = h.accountDir() + "/" + fileName;
        QVERIFY(writeFile(path, content));
        // Counted before the new load, so that an upload caused by the failed history would show
        // as a difference.
        const int puts = h.requests("PUT");
        QVERIFY(h.login(phoneA));

        const QStringList aside = setAsideFiles(h.accountDir(), fileName);
        QCOMPARE(aside.size(), 1);
        QVERIFY(QRegularExpression("\\.unreadable-\\d{8}-\\d{6}$").match(aside.first()).hasMatch());
        // The set-aside copy must match byte for byte, since it is all that remains of the user's
        // data for a later repair.
        QCOMPARE(readFile(h.accountDir() + "/" + aside.first()), content);
        // The page of the file names it, until the next load, a save that succeeds or not.
        const bool qa = fileName == "qa-entries.json";
        // History and Q&A list have separate messages, so the check follows the file that was
        // broken.
        const auto message = [&] { return qa ? h.store->qaTransferMessage() : h.store->historySaveMessage(); };
        const QString named = (qa ? QStringLiteral("问答列表") : QStringLiteral("剪贴板历史"))
            + QStringLiteral("未能读取：内容无法识别，已另存为“") + aside.first() + QStringLiteral("”");
        h.store->flushFiles();
        QCOMPARE(message(), named);
        if (qa) {
            QCOMPARE(h.store->qaEntries().first().question, sampleQuestion);
            h.store->flushFiles();
            // The sample list has taken the place of the broken file, which is possible because
            // the original was moved away first.
            QCOMPARE(QAEntry::listFromJsonBytes(readFile(path)), h.store->qaEntries());
            h.store->saveQA(QAEntry(QStringLiteral("之后的问题"), QStringLiteral("答")));
        } else {
            // The failed history is not offered to the empty cloud as the truth.
            QVERIFY(h.store->items().isEmpty());
            // An unreadable history leaves the list empty in memory. Uploading that would turn a
            // local read error into an empty list in the cloud.
            QCOMPARE(h.requests("PUT"), puts);
            QVERIFY(!QFileInfo::exists(path));
            QVERIFY(h.copyText(QStringLiteral("after")));
            h.store->flushFiles();
            QCOMPARE(titles(*ClipboardItem::listFromJsonBytes(readFile(path))), QStringList{"after"});
        }
        h.store->flushFiles();
        // The save just made has succeeded, and the message still stands. Clearing it on success
        // would hide the copy's name before the user had a chance to see it.
        QCOMPARE(message(), named);
        QCOMPARE(readFile(h.accountDir() + "/" + aside.first()), content);
        // This load finds a readable file, so the message goes away.
        QVERIFY(h.login(phoneA));
        h.store->flushFiles();
        QCOMPARE(message(), QString());
    }

    void unreadableFileThatCannotBeMovedIsNotOverwritten()
    {
        if (::geteuid() == 0)
            QSKIP("folder permissions do not bind root");
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        const QString path = h.historyFile();
        QVERIFY(writeFile(path, "{broken"));
        // A folder without write permission: the file can be neither renamed nor replaced.
        QFile::setPermissions(h.accountDir(), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(h.login(phoneA));
        QVERIFY(h.copyText(QStringLiteral("new")));
        h.store->flushFiles();
        // Write permission is given back before the checks, so that the temporary folder can be
        // removed even if one of them fails.
        QFile::setPermissions(h.accountDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(readFile(path), QByteArray("{broken"));
        // The copied text stays in memory although it could not be written.
        QVERIFY(h.store->items().size() == 1);
    }

    // The same without folder permissions (which bind no root): the rename is refused.
    void fileThatCannotBeSetAsideBlocksSaves_data()
    {
        QTest::addColumn<bool>("history");
        QTest::newRow("history") << true;
        QTest::newRow("qa") << false;
    }

    void fileThatCannotBeSetAsideBlocksSaves()
    {
        QFETCH(bool, history);
        QTemporaryDir dir;
        bool renameWorks = false;
        // The rename is passed in as a function that captures renameWorks by reference. The test
        // can make it fail first and work later on the same AccountFiles object, whose memory of
        // the blocked path is what is being tested.
        AccountFiles files(dir.path(), [&](const QString &from, const QString &to) {
            return renameWorks && AccountFiles::renameFile(from, to);
        });
        const QUuid account = QUuid::createUuid();
        const QString path = history ? files.historyPath(account) : files.qaPath(account);
        const QString name = QFileInfo(path).fileName();
        // Each call performs a real load, which also tries to move the file aside. It is a step of
        // the test as much as a question.
        const auto loadsAsUnreadable = [&] {
            return history ? files.loadHistory(account).status == AccountFiles::Loaded<ClipboardItem>::Status::Unreadable
                           : files.loadQA(account).status == AccountFiles::Loaded<QAEntry>::Status::Unreadable;
        };
        const auto save = [&] {
            return history ? files.saveHistory(account, {textItem(QStringLiteral("new"))}).outcome
                    == AccountFiles::HistorySave::Outcome::Saved
                           : files.saveQA(account, {QAEntry(QStringLiteral("q"), QStringLiteral("a"))}).has_value();
        };
        QVERIFY(writeFile(path, "{broken"));

        QVERIFY(loadsAsUnreadable());
        QVERIFY(!save());
        // The second attempt shows that a refused save does not lift the block. If it did, the
        // next copy would overwrite the user's file.
        QVERIFY(!save());
        QCOMPARE(readFile(path), QByteArray("{broken"));
        QVERIFY(setAsideFiles(QFileInfo(path).absolutePath(), name).isEmpty());

        // The next load that moves the file aside frees the path again.
        renameWorks = true;
        // Still unreadable although the move now works: the status describes the content found,
        // not whether it could be set aside.
        QVERIFY(loadsAsUnreadable());
        const QStringList aside = setAsideFiles(QFileInfo(path).absolutePath(), name);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(QFileInfo(path).absolutePath() + "/" + aside.first()), QByteArray("{broken"));
        // The path is empty now, so a save no longer destroys anything and is allowed.
        QVERIFY(save());
        QVERIFY(readFile(path) != QByteArray("{broken"));
    }

    // A file that is there but cannot be opened or read (a folder or a socket
    // at its path, a link to a file that fails to read: all bind root too)
    // was not judged: it is not set aside, and no save replaces it until a
    // load reads it.
    void fileThatCannotBeReadIsLeftWhereItIs_data()
    {
        QTest::addColumn<bool>("history");
        QTest::addColumn<QString>("kind");
        for (const bool history : {true, false}) {
            const char *file = history ? "history" : "qa";
            for (const char *kind : {"folder", "socket", "fifo", "read error"})
                QTest::addRow("%s, %s", file, kind) << history << QString::fromLatin1(kind);
        }
    }

    // Checks one load and one save for each kind of obstacle. The load must report it as
    // unreadable, the save must be refused, and the obstacle must still be there unrenamed.
    void fileThatCannotBeReadIsLeftWhereItIs()
    {
        QFETCH(bool, history);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        AccountFiles files(dir.path());
        const QUuid account = QUuid::createUuid();
        const QString path = history ? files.historyPath(account) : files.qaPath(account);
        const QString folder = QFileInfo(path).absolutePath();
        const QString name = QFileInfo(path).fileName();
        QLocalServer server;
        if (kind == "socket")
            QVERIFY2(server.listen(path), qPrintable(server.errorString()));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path + "/inside"));
        else if (kind == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0); // opened to read, it waits for a writer
        else
            QVERIFY(QFile::link("/proc/self/mem", path)); // opens, and its first bytes give EIO

        const bool unreadable = history
            ? files.loadHistory(account).status == AccountFiles::Loaded<ClipboardItem>::Status::Unreadable
            : files.loadQA(account).status == AccountFiles::Loaded<QAEntry>::Status::Unreadable;
        QVERIFY(unreadable);
        QVERIFY(history ? files.saveHistory(account, {textItem(QStringLiteral("new"))}).outcome
                    != AccountFiles::HistorySave::Outcome::Saved
                        : !files.saveQA(account, {QAEntry(QStringLiteral("q"), QStringLiteral("a"))}));
        // Each obstacle is recognised by what it is: the folder by its child, the socket and FIFO
        // by existing without being regular files, and the link by being a link. A save that
        // replaced any of them would leave a regular file.
        const QFileInfo info(path);
        QVERIFY(kind == "folder" ? QFileInfo(path + "/inside").isDir()
                                 : kind == "socket" || kind == "fifo" ? info.exists() && !info.isFile()
                                                                      : info.isSymLink());
        // The wider filter is needed because sockets and FIFOs are listed under QDir::System and
        // folders are not files. With QDir::Files alone, a renamed obstacle would go unnoticed.
        QCOMPARE(QDir(folder).entryList({name + ".unreadable-*"}, QDir::AllEntries | QDir::System | QDir::Hidden),
                 QStringList{});
    }

    // A FIFO where a data file is read never holds up a load or a save:
    // it is a file that cannot be read, and the other files are still
    // loaded and saved, the copies among them.
    void noReadOfADataFileWaits_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("the history file, at the start") << "history";
        QTest::newRow("the record of unconfirmed changes, at the start") << "record";
        QTest::newRow("the older version's history, at the first sign-in") << "old history";
        QTest::newRow("the Q&A file past the bounds, at a save") << "qa";
    }
    void noReadOfADataFileWaits()
    {
        QFETCH(QString, where);
        // Any file at the path is removed first, because mkfifo fails when the name is taken.
        const auto fifo = [](const QString &path) {
            QFile::remove(path);
            return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        };
        StoreHarness h;
        // This FIFO has to be in place before the first sign-in, since that is when the root files
        // are copied. The folder is made by hand because nothing has created it yet.
        if (where == "old history") {
            QVERIFY(QDir().mkpath(h.root()));
            QVERIFY(fifo(h.root() + "/clipboard-items.json"));
        }
        QVERIFY(h.startSignedIn(phoneA));
        h.store->flushFiles();
        QVERIFY(writeFile(h.historyFile(), historyJson({"kept"})));
        QList<QAEntry> entries;
        // Two entries more than the program takes in: entries 0 to maxEntries - 1 fit, and the
        // last two stay in the file.
        for (int i = 0; i < QAListFile::maxEntries + 2; ++i)
            entries.append(QAEntry(QStringLiteral("第%1个问题").arg(i), QStringLiteral("答")));
        if (where == "qa")
            QVERIFY(writeFile(h.qaFile(), QAEntry::listToJsonBytes(entries)));
        const QString fifoPath = where == "history" ? h.historyFile()
            : where == "record"                     ? h.accountDir() + "/" + UnconfirmedChanges::fileName()
            : where == "qa"                         ? h.qaFile()
                                                    : h.root() + "/clipboard-items.json";
        if (where == "history" || where == "record")
            QVERIFY(fifo(fifoPath));
        // Signing in again makes the store read the planted files. If a read waited for a writer
        // that never comes, the test would hang here or at the flush.
        QVERIFY(h.login(phoneA));
        h.store->flushFiles();
        ClipboardStore &store = *h.store;
        // Only a FIFO in the history's own place costs the history. In the other cases "kept" must
        // load in spite of the obstacle beside it.
        QCOMPARE(titles(store.items()), where == "history" ? QStringList{} : QStringList{"kept"});
        QVERIFY(!store.qaEntries().isEmpty());
        if (where == "qa") {
            QCOMPARE(store.qaEntriesLeftInFile(), 2);
            // Replaced after the load, so that the obstacle is met by the save. Saving has to read
            // the file again for the two entries it left there; without them it must give up and
            // say so, not write a shortened list.
            QVERIFY(fifo(fifoPath));
            store.removeQA(store.qaEntries().first());
            store.flushFiles();
            QCOMPARE(store.qaTransferMessage(), QStringLiteral("问答列表未能保存：无法读取问答文件"));
        }

        QVERIFY(h.copyText(QStringLiteral("copied")));
        store.flushFiles();
        QCOMPARE(titles(store.items()).first(), QStringLiteral("copied"));
        if (where != "history")
            QCOMPARE(titles(ClipboardItem::listFromJsonBytes(readFile(h.historyFile())).value_or(QList<ClipboardItem>{})),
                     titles(store.items()));
        // The FIFO must be neither replaced by a save nor removed.
        QVERIFY(QFileInfo(fifoPath).exists() && !QFileInfo(fifoPath).isFile());
    }

    // A history that cannot be saved says so until a save succeeds. What is
    // copied meanwhile reaches the file once it reads, merged with the
    // file's own entries as a pull's list is: both, each once, newest first,
    // the program's version where both hold an entry, and a deletion made
    // meanwhile holds. A file that reads then but does not decode is set
    // aside, and the page names it until the next load.
    void historyThatCannotBeSavedSaysSoAndReachesTheFileLater_data()
    {
        QTest::addColumn<QString>("obstacle"); // what stands at the history file's path
        QTest::addColumn<bool>("atLoad");      // already when the history loads
        QTest::addColumn<bool>("cloud");       // the cloud answers
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("broken");      // the file that reads again does not decode
        QTest::addColumn<QStringList>("expected"); // the history and its file in the end

        // Newest first: "file between" was made between the two copies, and "both" is three
        // minutes old, "file old" thirty. The note is "here" because the program's version wins,
        // and "deleted" is missing because it was deleted while the file was blocked.
        const QStringList merged{"copied 2", "file between", "copied 1", "both note:here", "file old"};
        // Nothing of the file is merged in, either because it does not decode or because the load
        // succeeded and the save writes memory as it is. "file old" is missing in the latter case
        // too, since the cloud's list, which lacks it, was taken over after the load.
        const QStringList alone{"copied 2", "copied 1", "both note:here"};
        QTest::newRow("folder at the load") << "folder" << true << true << "无法读取历史文件" << false << merged;
        QTest::newRow("socket at the load") << "socket" << true << true << "无法读取历史文件" << false << merged;
        QTest::newRow("read error at the load") << "read error" << true << true << "无法读取历史文件" << false << merged;
        // Without the cloud the program never gets its own version of "both" or sees "deleted", so
        // both come from the file: the note reads "file" and nothing has been deleted.
        QTest::newRow("folder at the load, cloud out of reach")
            << "folder" << true << false << "无法读取历史文件" << false
            << QStringList{"copied 2", "file between", "copied 1", "both note:file", "deleted", "file old"};
        QTest::newRow("folder at the load, then a file that does not decode")
            << "folder" << true << true << "无法读取历史文件" << true << alone;
        // Not blocked by a load: the write fails, and the next one writes the history as it is.
        QTest::newRow("folder after the load") << "folder" << false << true << "无法写入历史文件" << false << alone;
    }

    void historyThatCannotBeSavedSaysSoAndReachesTheFileLater()
    {
        QFETCH(QString, obstacle);
        QFETCH(bool, atLoad);
        QFETCH(bool, cloud);
        QFETCH(QString, reason);
        QFETCH(bool, broken);
        QFETCH(QStringList, expected);
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        const auto described = [](const QList<ClipboardItem> &items) {
            QStringList out;
            for (const ClipboardItem &item : items)
                out << item.title() + (item.note().isEmpty() ? QString() : " note:" + item.note());
            return out;
        };
        const auto describedFile = [&] {
            return described(
                ClipboardItem::listFromJsonBytes(readFile(h.historyFile())).value_or(QList<ClipboardItem>()));
        };
        const auto describedCloud = [&] {
            return described(ClipboardItem::listFromJson(h.cloud->clipboardItems(phoneA).value_or(QJsonArray()))
                                 .value_or(QList<ClipboardItem>()));
        };
        const QString path = h.historyFile();
        QLocalServer server;
        // Clears the path first, since none of the three obstacles can be created where a file
        // already stands. Returns whether the obstacle is in place.
        const auto block = [&] {
            QFile::remove(path);
            if (obstacle == "socket")
                return server.listen(path);
            if (obstacle == "folder")
                return QDir().mkpath(path + "/inside");
            return QFile::link("/proc/self/mem", path); // opens, and its first bytes give EIO
        };
        const auto unblock = [&] {
            server.close(); // takes its socket away
            // The link is checked before the folder branch is taken, so that only the link itself
            // is removed and never what it points to. The folder holds a child and therefore needs
            // a recursive removal.
            const QFileInfo at(path);
            if (at.isDir() && !at.isSymLink())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
            return !QFileInfo(path).exists() && !QFileInfo(path).isSymLink();
        };
        const QDateTime now = QDateTime::currentDateTimeUtc();
        ClipboardItem here = textItem(QStringLiteral("both"), now.addSecs(-180));
        // Copied before the notes are set, so both have the same identity and date and differ only
        // in the note. The note then shows which side won the merge.
        ClipboardItem there = here;
        here.setNote(QStringLiteral("here"));
        there.setNote(QStringLiteral("file"));
        const ClipboardItem deleted = textItem(QStringLiteral("deleted"), now.addSecs(-240));
        const ClipboardItem old = textItem(QStringLiteral("file old"), now.addSecs(-1800));
        // The cloud starts with the program's version of "both" and with "deleted", but without
        // "file old", so the origin of each entry in the result can be told.
        QVERIFY(h.cloud->setClipboardItems(phoneA, ClipboardItem::listToJson({here, deleted})));
        if (!cloud) {
            // Sends only the clipboard requests to a port where no answer is expected. Signing in
            // uses other paths and still works.
            h.http.edit = [](HttpRequest &r) {
                if (r.url.path() == QLatin1String("/v1/clipboard"))
                    r.url.setPort(1);
            };
        }
        const QString message = QStringLiteral("剪贴板历史未能保存：") + reason;
        if (atLoad) {
            QVERIFY(block());
            QVERIFY(h.login(phoneA));
            h.store->flushFiles();
            QCOMPARE(h.store->historySaveMessage(), message); // also before anything was saved
        } else {
            QVERIFY(writeFile(path, ClipboardItem::listToJsonBytes({there, deleted, old})));
            QVERIFY(h.login(phoneA));
            h.store->flushFiles();
            QVERIFY(block());
        }

        QVERIFY(h.copyText(QStringLiteral("copied 1")));
        h.store->flushFiles();
        QCOMPARE(h.store->historySaveMessage(), message);
        // The entry to delete comes from the cloud. With the cloud out of reach and the file
        // blocked, it isn't in memory and there is nothing to delete.
        if (cloud) {
            const auto it = std::find_if(h.store->items().cbegin(), h.store->items().cend(),
                                         [](const ClipboardItem &i) { return i.title() == "deleted"; });
            QVERIFY(it != h.store->items().cend());
            h.store->deleteItem(*it);
            h.store->flushFiles();
            QCOMPARE(h.store->historySaveMessage(), message);
        }

        QVERIFY(unblock());
        // One entry's kind is no kind: the whole file does not decode.
        const QByteArray brokenFile =
            ClipboardItem::listToJsonBytes({there, deleted, old}).replace("\"kind\":\"text\"", "\"kind\":\"file\"");
        // Where the history was loaded before the obstacle came, the path is left empty: the next
        // save then has nothing to merge and writes the list as it is.
        if (atLoad) {
            QTest::qWait(5); // made after "copied 1", before "copied 2"
            const ClipboardItem between = textItem(QStringLiteral("file between"));
            const QByteArray readable = ClipboardItem::listToJsonBytes({between, there, deleted, old});
            QVERIFY(writeFile(path, broken ? brokenFile : readable));
        }
        // Keeps the creation times apart. Entries made in the same millisecond would have no
        // certain order, and the comparison depends on it.
        QTest::qWait(5);
        // The copy triggers the next save, and that save reads the freed file again and merges it.
        // Nothing else in the test asks for the merge.
        QVERIFY(h.copyText(QStringLiteral("copied 2")));
        h.store->flushFiles();
        const QStringList aside = setAsideFiles(h.accountDir(), QStringLiteral("clipboard-items.json"));
        QCOMPARE(aside.size(), broken ? 1 : 0);
        if (broken) {
            QCOMPARE(readFile(h.accountDir() + "/" + aside.first()), brokenFile);
            // The message about the failed save gives way to the one naming the copy: saving works
            // again, but the user has to learn where the old content went.
            QCOMPARE(h.store->historySaveMessage(),
                     QStringLiteral("剪贴板历史未能读取：内容无法识别，已另存为“") + aside.first() + QStringLiteral("”"));
        } else {
            QCOMPARE(h.store->historySaveMessage(), QString());
        }
        QCOMPARE(described(h.store->items()), expected);
        QCOMPARE(describedFile(), expected);
        // The upload runs on its own after the copy, so its result is awaited. The merged list
        // must reach the cloud too, or the next pull could take the file's entries away again.
        if (cloud)
            QTRY_COMPARE(describedCloud(), expected);

        // Nothing of it is lost at the next start, the cloud out of reach or not.
        QVERIFY(h.login(phoneA));
        h.store->flushFiles();
        QCOMPARE(described(h.store->items()), expected);
        QCOMPARE(h.store->historySaveMessage(), QString());
    }

    // The source of an entry is the application in front when the copy is noticed. When that is
    // the program itself, the last other application that was activated is used instead.
    void activationNamesTheSource()
    {
        StoreHarness h;
        h.workspace.frontmost = RunningApplication{"org.example.editor", "编辑器", 42, false};
        QVERIFY(h.startSignedIn(phoneA));
        QVERIFY(h.copyText(QStringLiteral("one")));
        QCOMPARE(h.store->items().first().source(), QStringLiteral("编辑器"));

        // Our own window in front: the last other application that was active.
        h.workspace.activate(RunningApplication{"org.example.term", "", 43, false});
        h.workspace.activate(RunningApplication{"app.mirelo.native", "Mirelo", 1, true});
        QVERIFY(h.copyText(QStringLiteral("two")));
        // The last other application has an empty name, so the entry gets the text for an unknown
        // source. It must not fall back to the editor, which was in front earlier.
        QCOMPARE(h.store->items().first().source(), QStringLiteral("来源未知"));
        h.workspace.activate(RunningApplication{"org.example.browser", "浏览器", 44, false});
        // Sets the front application without an activation event. The browser activated just
        // before is therefore still the last other one, and its name is used.
        h.workspace.frontmost = RunningApplication{"app.mirelo.native", "Mirelo", 1, true};
        QVERIFY(h.copyText(QStringLiteral("three")));
        QCOMPARE(h.store->items().first().source(), QStringLiteral("浏览器"));
    }
};

// Supplies main() and the application object. The class with Q_OBJECT is declared in this source
// file and not in a header, so its generated moc code has to be included here, after the class.
QTEST_MAIN(TestCoreStore)
#include "tst_core_store.moc"
