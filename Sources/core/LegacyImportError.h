#pragma once

#include "RegularFileReader.h"

#include <QString>

// Why a legacy history file could not be imported. The reader's own errors
// carry the domain "MireloLegacyImport" and codes 1 to 3; a file that cannot
// be read at all says why in a short Chinese reason.
class LegacyImportError
{
public:
    enum Code {
        notRecognised = 1, // item count missing or out of range
        incompatible = 2,  // an item marker that is not -2 (encrypted or other layout)
        incomplete = 3,    // a format cut short or malformed
    };

    static QString readerDomain(); // "MireloLegacyImport"
    static QString fileDomain();   // errors of reading the file itself

    static LegacyImportError reader(Code code);
    static LegacyImportError unreadableFile(RegularFileReader::Failure failure);

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    // The text shown after "导入失败：".
    const QString &message() const { return m_message; }

private:
    LegacyImportError(const QString &domain, int code, const QString &message);

    QString m_domain;
    int m_code = 0;
    QString m_message;
};
