// Re-encodes the tab file that Debian's copyq wrote into the layouts older
// CopyQ versions wrote, for the reader's tests:
//   make_legacy_fixtures <tests/data/legacy>
#include "LegacyTabWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

// Exit code 2 means a wrong argument count, 1 a file that could not be read, decoded or written,
// and 0 that both outputs were written.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <tests/data/legacy>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QFile real(folder + QStringLiteral("/copyq-6.4/copyq_tab_JmNsaXBib2FyZA==.dat"));
    if (!real.open(QIODevice::ReadOnly))
        return 1;
    const QList<LegacyTabWriter::Item> items = LegacyTabWriter::read(real.readAll());
    // The list is empty for input that read() rejects as well as for a file without items; either
    // ends here, before an output is opened.
    if (items.isEmpty())
        return 1;

    const auto save = [&](const QString &name, const QByteArray &bytes) {
        QFile out(folder + QLatin1Char('/') + name);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
    };
    // The second file is not attempted if the first fails.
    const bool ok = save(QStringLiteral("copyq-2016-compressed.dat"),
                         LegacyTabWriter::write(items, LegacyTabWriter::Layout::compressed))
        && save(QStringLiteral("copyq-2012-nomarker.dat"),
                LegacyTabWriter::write(items, LegacyTabWriter::Layout::noMarker));
    return ok ? 0 : 1;
}
