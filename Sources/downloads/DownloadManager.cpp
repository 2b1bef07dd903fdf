#include "DownloadManager.h"

#include "ChildProcess.h"
#include "DesktopOpener.h"
#include "DownloadFolder.h"
#include "DownloadOutputParser.h"
#include "FileUrl.h"
#include "ProcessRunner.h"
#include "SystemErrorText.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace {

const QString connectingMessage = QStringLiteral("正在连接…");

// Creates the folder (named by its bytes) and its parents; the system's
// reason when that fails.
std::optional<QString> createFolder(const QByteArray &path)
{
    if (path.isEmpty())
        return QStringLiteral("路径为空");
    // No file's name holds one: the system would take the path as it is
    // before it, another folder.
    if (path.contains('\0'))
        return QStringLiteral("名称中有系统路径不能包含的字符");
    const std::filesystem::path folder(path.toStdString());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return SystemErrorText::reason(error.value());
    if (!std::filesystem::is_directory(folder, error))
        return QStringLiteral("不是文件夹");
    return std::nullopt;
}

// The file among those its run saved that the output named; without one,
// the newest of them.
std::optional<QUrl> ownOutput(const std::optional<QString> &reported, const QList<SavedFile> &saved,
                              const QDateTime &startedAt)
{
    QList<QUrl> files;
    for (const SavedFile &file : saved) {
        // The run worked in its own folder, which the file has left since.
        if (reported && file.name == QFileInfo(*reported).fileName())
            return file.url;
        files << file.url;
    }
    return DownloadFolder::newestFile(files, startedAt);
}

} // namespace

DownloadManager::DownloadManager(ProcessRunner &runner, DesktopOpener *opener, DownloadTools tools, QObject *parent)
    : QObject(parent), m_runner(runner), m_opener(opener), m_tools(std::move(tools))
{
}

QStringList DownloadManager::arguments(const std::optional<QString> &ffmpeg, DownloadBrowser browser,
                                       const QString &link)
{
    // yt-dlp runs inside the task's own folder and is never told a folder's
    // name: it would expand "~" and "$VAR" in it, strip its blanks and read
    // "%" as a template. In a folder of its own it never finds a file of the
    // same name to skip or replace; the runner moves the finished file out.
    // "--progress": "--print" alone makes yt-dlp quiet; the path is printed
    // as JSON so that no name can split its line. The id in the file name
    // keeps two videos apart when restricted names reduce both titles to "_".
    QStringList args{QStringLiteral("--ignore-config"),
                     QStringLiteral("--newline"),
                     QStringLiteral("--progress"),
                     QStringLiteral("--no-playlist"),
                     QStringLiteral("--restrict-filenames"),
                     QStringLiteral("--print"),
                     QStringLiteral("after_move:%(filepath)j"),
                     QStringLiteral("--output"),
                     QStringLiteral("%(title)s [%(id)s].%(ext)s")};
    if (ffmpeg) {
        args << QStringLiteral("--format") << QStringLiteral("bv*+ba/best") << QStringLiteral("--merge-output-format")
             << QStringLiteral("mp4") << QStringLiteral("--ffmpeg-location") << *ffmpeg;
    } else {
        args << QStringLiteral("--format") << QStringLiteral("best[ext=mp4]/best");
    }
    if (browser != DownloadBrowser::None)
        args << QStringLiteral("--cookies-from-browser") << browser.rawValue();
    // After "--" the link can never be read as an option.
    args << QStringLiteral("--") << link;
    return args;
}

QString DownloadManager::scratchName(const QUuid &id)
{
    return QStringLiteral(".mirelo-") + id.toString(QUuid::WithoutBraces);
}

QRegularExpression DownloadManager::scratchNames()
{
    // QUuid writes its digits in lower case.
    return QRegularExpression(QStringLiteral(
        "\\.mirelo-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
}

void DownloadManager::start(const QString &urlString, const QUrl &destination, DownloadBrowser browser)
{
    const QString link = urlString.trimmed();
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        setErrorMessage(QStringLiteral("请输入有效的 http 或 https 链接。"));
        return;
    }
    setErrorMessage(QString());

    // By its bytes: a folder named in another encoding than UTF-8 is the one
    // used, never a new one of the name a QString would make of it.
    const QByteArray folder =
        FileUrl::nativePath(destination.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash));
    if (const auto failure = createFolder(folder)) {
        setErrorMessage(QStringLiteral("无法创建下载目录：") + *failure);
        return;
    }
    const std::optional<QString> downloader = DownloadTools::firstExecutable(m_tools.downloaderCandidates);
    if (!downloader) {
        setErrorMessage(QStringLiteral("下载引擎未找到，请重新构建应用或在设置中检查下载组件。"));
        return;
    }

    const QString host = url.host();
    DownloadTask task{QUuid::createUuid(),
                      link,
                      QDateTime::currentDateTime(),
                      host.isEmpty() ? QStringLiteral("正在准备下载") : host,
                      DownloadTaskState::Queued,
                      0.0,
                      QStringLiteral("正在准备…"),
                      std::nullopt};
    const QUuid id = task.id;
    m_tasks.prepend(task);
    m_destinations.insert(id, FileUrl::fromNativePath(folder));

    ProcessLaunch launch;
    launch.program = *downloader;
    launch.arguments = arguments(DownloadTools::firstExecutable(m_tools.ffmpegCandidates), browser, link);
    launch.scratchFolder = (folder.endsWith('/') ? folder : folder + '/') + QFile::encodeName(scratchName(id));
    // Those of runs that died with an earlier start of the application.
    launch.scratchFolderNames = scratchNames();
    Run &run = m_runs[id];
    run.latestMessage = connectingMessage;
    updateTask(id, [](DownloadTask &t) {
        t.state = DownloadTaskState::Running;
        t.message = connectingMessage;
    });

    QString launchError;
    ChildProcess *process = m_runner.start(launch, &launchError);
    if (!process) {
        m_runs.remove(id);
        updateTask(id, [&](DownloadTask &t) {
            t.state = DownloadTaskState::Failed;
            t.message = launchError;
        });
        return;
    }
    m_runs[id].process = process;
    connect(process, &ChildProcess::outputReceived, this, [this, id](const QByteArray &bytes) {
        auto run = m_runs.find(id);
        if (run != m_runs.end())
            consume(id, run->decoder.decode(bytes));
    });
    connect(process, &ChildProcess::exited, this, [this, id](const ProcessExit &exit) { finish(id, exit); });
}

void DownloadManager::cancel(const DownloadTask &task)
{
    const QUuid id = task.id; // `task` may be an element of m_tasks
    const auto run = m_runs.constFind(id);
    if (run == m_runs.constEnd() || !run->process || !run->process->isRunning())
        return;
    run->process->terminate();
    updateTask(id, [](DownloadTask &t) {
        t.state = DownloadTaskState::Cancelled;
        t.message = QStringLiteral("已取消");
    });
}

void DownloadManager::remove(const DownloadTask &task)
{
    // A copy: `task` may be an element of m_tasks, which the removal shifts.
    const QUuid id = task.id;
    if (m_runs.contains(id))
        return;
    if (m_tasks.removeIf([&](const DownloadTask &t) { return t.id == id; }) == 0)
        return;
    m_destinations.remove(id);
    Q_EMIT tasksChanged();
}

void DownloadManager::open(const DownloadTask &task)
{
    if (!task.outputURL || !m_opener)
        return;
    // Only a file that this download put in its folder: a reported path that
    // points elsewhere, or at a folder or link, is never handed on.
    const auto file = DownloadFolder::fileInside(m_destinations.value(task.id), *task.outputURL);
    if (file)
        m_opener->revealFile(*file);
}

void DownloadManager::setErrorMessage(const QString &message)
{
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

template<typename Change>
void DownloadManager::updateTask(const QUuid &id, Change change)
{
    for (DownloadTask &task : m_tasks) {
        if (task.id == id) {
            change(task);
            Q_EMIT tasksChanged();
            return;
        }
    }
}

const DownloadTask *DownloadManager::findTask(const QUuid &id) const
{
    for (const DownloadTask &task : m_tasks) {
        if (task.id == id)
            return &task;
    }
    return nullptr;
}

void DownloadManager::consume(const QUuid &id, const QString &text)
{
    auto run = m_runs.find(id);
    if (run == m_runs.end() || text.isEmpty())
        return;
    const QStringList lines = DownloadOutputParser::takeLines(run->pending, text);
    for (const QString &line : lines)
        consumeLine(id, line);
}

void DownloadManager::consumeLine(const QUuid &id, const QString &rawLine)
{
    const QString line = rawLine.trimmed();
    auto run = m_runs.find(id);
    const DownloadTask *task = findTask(id);
    // Output of a task that has ended (a cancelled one still printing) no
    // longer changes what it shows.
    if (line.isEmpty() || run == m_runs.end() || !task || isFinal(task->state))
        return;
    // A line that only names the saved file is never the reason for a
    // failure: yt-dlp may print it after its error line.
    const std::optional<QString> saved = DownloadOutputParser::savedPath(line);
    if (!saved)
        run->latestMessage = line;
    if (const auto location = DownloadOutputParser::location(line))
        run->outputPath = *location;
    const std::optional<double> fraction = DownloadOutputParser::percentage(line);
    updateTask(id, [&](DownloadTask &t) {
        if (fraction)
            t.progress = std::max(t.progress, std::min(*fraction, 1.0));
        t.message = saved.value_or(line);
    });
}

void DownloadManager::finish(const QUuid &id, const ProcessExit &exit)
{
    auto found = m_runs.find(id);
    if (found == m_runs.end())
        return;
    // The runner has delivered every byte; the last line may lack its break.
    consume(id, found->decoder.finish());
    found = m_runs.find(id);
    if (!found->pending.isEmpty()) {
        const QString last = found->pending;
        found->pending.clear();
        consumeLine(id, last);
    }
    const Run run = m_runs.take(id);

    const DownloadTask *task = findTask(id);
    if (!task || task->state == DownloadTaskState::Cancelled)
        return;
    // Only a file this run wrote is its result: one the output names that
    // was already in the folder is someone else's. A run whose only file
    // could not be moved out of its work folder saved nothing.
    std::optional<QUrl> output;
    std::optional<QString> failure;
    if (exit.status != 0) {
        failure = DownloadOutputParser::failureMessage(run.latestMessage);
    } else {
        output = ownOutput(run.outputPath, exit.saved, task->startedAt);
        if (!output && !exit.saveError.isEmpty())
            failure = exit.saveError;
    }
    // The folder may have moved during the run: its files are where it is now.
    if (!exit.savedFolder.isEmpty())
        m_destinations.insert(id, exit.savedFolder);
    updateTask(id, [&](DownloadTask &t) {
        if (failure) {
            t.state = DownloadTaskState::Failed;
            t.message = *failure;
            return;
        }
        t.state = DownloadTaskState::Finished;
        t.progress = 1.0;
        t.outputURL = output;
        t.message = output ? QStringLiteral("已保存到下载目录") : QStringLiteral("下载完成");
    });
}
