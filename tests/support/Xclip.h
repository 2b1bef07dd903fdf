#pragma once

// Another program on the X clipboard, played by xclip: one that owns it
// until its process ends, and one that reads it.
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <memory>
#include <vector>

namespace Xclip {

// Starts an xclip that owns the clipboard with `bytes` as `target` (xclip's
// own default type when empty); null when it did not start. -quiet keeps it
// in the foreground, so ending the process ends the owner.
inline std::unique_ptr<QProcess> own(const QByteArray &bytes, const QString &target = QString())
{
    auto process = std::make_unique<QProcess>();
    QStringList args = {"-quiet", "-selection", "clipboard"};
    if (!target.isEmpty())
        args << "-t" << target;
    process->start(QStringLiteral("xclip"), args << "-i");
    if (!process->waitForStarted())
        return nullptr;
    process->write(bytes);
    process->closeWriteChannel();
    return process;
}

// Ends the owners and forgets them.
inline void end(std::vector<std::unique_ptr<QProcess>> &owners)
{
    for (const auto &process : owners) {
        process->kill();
        process->waitForFinished();
    }
    owners.clear();
}

// Reads the clipboard the way another program would. Never blocks: while
// we own the clipboard a blocking wait would starve our own answer to xclip.
inline QByteArray read(const QString &target)
{
    QProcess reader;
    reader.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", target});
    if (!QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 10000))
        return QByteArray("<timeout>");
    return reader.readAllStandardOutput();
}

} // namespace Xclip
