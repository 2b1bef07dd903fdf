// The Q&A page with a clipboard text of 8 MiB (a copied log that ends in a
// stored question): "读取剪贴板" until the page is painted and until the
// answer shows, a keystroke in the question field, switching to the page
// (what the root view does: the clipboard's text becomes the question, then
// the page is built and painted), a capture while the page is shown, and the
// editor sheet with that text as an answer (open, keystrokes, "保存").
// "busy" is the time the main thread could not react; "answer" is the time
// until the answer is on screen, with the longest stretch the main thread
// was busy meanwhile. Prints its figures.
//
// On a display of its own (Xvfb) with xclip owning the real X clipboard,
// and the real store signed in to the in-process cloud service.
#include "HistoryBench.h"
#include "PrivateXServer.h"

#include "QAEditorSheet.h"
#include "QuestionAnswersPage.h"
#include "TintedButton.h"
#include "VerbatimTextEdit.h"
#include "WrappingLabel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

namespace {

// The sample entry's question, less its question mark: found inside the log.
const QString question = QStringLiteral("怎么申请退款");

double ms(qint64 ns)
{
    return ns / 1e6;
}

struct Figures
{
    std::vector<double> busy;
    std::vector<double> answer;
    std::vector<double> longestStall;

    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    void print(const char *label) const
    {
        std::printf("%-44s busy %8.1f ms", label, median(busy));
        if (!answer.empty())
            std::printf("   answer %8.1f ms (longest stall %6.1f ms)", median(answer), median(longestStall));
        std::printf("   [median of %zu]\n", busy.size());
    }
};

// Runs `action` (which ends by painting what it changed); then, given
// `until`, lets the event loop run until it holds. Adds the figures of one run.
void measure(Figures &figures, const std::function<void()> &action, const std::function<bool()> &until = {})
{
    QElapsedTimer clock;
    clock.start();
    action();
    figures.busy.push_back(ms(clock.nsecsElapsed()));
    if (!until)
        return;
    qint64 longest = 0;
    while (!until() && clock.elapsed() < 60000) {
        QElapsedTimer step;
        step.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, step.nsecsElapsed());
        QThread::usleep(200);
    }
    figures.answer.push_back(ms(clock.nsecsElapsed()));
    figures.longestStall.push_back(ms(longest));
}

QString copiedLog()
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 8 * 1024 * 1024 - 64; ++i)
        bytes += QStringLiteral("2024-05-01 12:00:%1 INFO 订单服务 请求完成 status=200 id=%2\n")
                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                     .arg(i)
                     .toUtf8();
    return QString::fromUtf8(bytes) + QStringLiteral("客户问：") + question;
}

} // namespace

int main(int argc, char **argv)
{
    PrivateXServer server;
    if (!startDisplay(server))
        return 1;
    QApplication app(argc, argv);
    HistoryPageFixture f;
    if (!signIn(f))
        return 1;
    for (int i = 0; i < 50; ++i)
        f.store->saveQA(QAEntry(QStringLiteral("第%1个问题：发票怎么开？").arg(i), QStringLiteral("答案 %1").arg(i),
                                QStringLiteral("问法%1").arg(i), QStringLiteral("关键%1").arg(i)));

    const QString log = copiedLog();
    std::unique_ptr<QProcess> owner;
    if (!f.offerWithXclip(log.toUtf8(), owner)) {
        std::fprintf(stderr, "xclip did not take the clipboard\n");
        return 1;
    }
    std::printf("clipboard text: %.1f MiB of UTF-8, %lld characters\n", log.toUtf8().size() / 1048576.0,
                static_cast<long long>(log.size()));

    std::unique_ptr<QuestionAnswersPage> page;
    const auto showPage = [&] {
        page = std::make_unique<QuestionAnswersPage>(f.env());
        page->resize(415, 760);
        page->show();
        page->repaint();
    };
    showPage();
    if (!QTest::qWaitForWindowExposed(page.get()))
        return 1;
    const auto answered = [&] { return page->matchLine()->text().startsWith(QStringLiteral("问题：")); };
    const auto clearQuestion = [&] {
        f.store->setQAQuestion(QString());
        QCoreApplication::processEvents();
    };

    // What the X clipboard itself takes to hand over the text (xclip sends it in pieces).
    Figures transfer;
    for (int run = 0; run < 3; ++run)
        measure(transfer, [&] { f.clipboard.snapshot().text(); });
    transfer.print("the clipboard's text read alone");

    Figures read;
    for (int run = 0; run < 3; ++run) {
        clearQuestion();
        measure(
            read,
            [&] {
                QTest::mouseClick(page->readClipboardButton(), Qt::LeftButton);
                page->repaint();
            },
            answered);
    }
    read.print("\"读取剪贴板\", 8 MiB text");

    // The field holds what the button read; each Backspace is a new question.
    Figures keys;
    QLineEdit *field = page->questionField();
    field->setFocus(Qt::OtherFocusReason);
    field->end(false);
    for (int run = 0; run < 3; ++run) {
        measure(
            keys,
            [&] {
                QTest::keyClick(field, Qt::Key_Backspace);
                page->repaint();
            });
    }
    keys.print("keystroke in the question field");

    Figures capture;
    for (int run = 0; run < 3; ++run) {
        clearQuestion();
        measure(
            capture,
            [&] {
                f.store->setQAQuestion(log);
                page->repaint();
            },
            answered);
    }
    capture.print("capture of the text while the page is shown");

    // As the root view does: the clipboard's text is asked for, and becomes the
    // question when it arrives; meanwhile the page is built.
    Figures switching;
    QObject reader;
    for (int run = 0; run < 3; ++run) {
        page.reset();
        clearQuestion();
        measure(
            switching,
            [&] {
                f.clipboard.read(ClipboardSnapshot::TextFormats, &reader, [&](const ClipboardSnapshot &snapshot) {
                    f.store->setQAQuestion(snapshot.text().value_or(QString()));
                });
                showPage();
            },
            answered);
    }
    switching.print("switching to the page, 8 MiB text");

    // The editor sheet with the log as an answer: it shows and edits the
    // beginning. The first key copies the answer away from the list's copy.
    Figures open, firstKey, laterKeys, save;
    for (int run = 0; run < 3; ++run) {
        std::unique_ptr<QAEditorSheet> sheet;
        measure(open, [&] {
            sheet = std::make_unique<QAEditorSheet>(QAEntry(question, log), [](const QAEntry &) { return true; });
            sheet->show();
            sheet->repaint();
        });
        sheet->answerEditor()->setFocus(Qt::OtherFocusReason);
        for (int key = 0; key < 4; ++key) {
            measure(key == 0 ? firstKey : laterKeys, [&] {
                QTest::keyClick(sheet->answerEditor(), Qt::Key_A);
                sheet->answerEditor()->viewport()->repaint();
            });
        }
        if (sheet->entry().answer.size() != log.size() + 4) {
            std::fprintf(stderr, "the keys did not reach the answer editor\n");
            return 1;
        }
        measure(save, [&] { sheet->saveButton()->click(); });
    }
    open.print("answer editor, 8 MiB answer: open");
    firstKey.print("answer editor: first keystroke");
    laterKeys.print("answer editor: later keystrokes");
    save.print("answer editor: \"保存\"");

    page.reset();
    owner->kill();
    owner->waitForFinished();
    return 0;
}
