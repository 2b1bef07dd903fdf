/*
 * Builds import errors through two factories, one picking a fixed text by code and one taking its
 * text from the file reader's failure, so the constructor can stay private.
 */
#include "LegacyImportError.h"

QString LegacyImportError::readerDomain()
{
    return QStringLiteral("MireloLegacyImport");
}

QString LegacyImportError::fileDomain()
{
    return QStringLiteral("MireloLegacyImport.file");
}

LegacyImportError LegacyImportError::reader(Code code)
{
    switch (code) {
    case notRecognised:
        return {readerDomain(), code, QStringLiteral("不是可识别的旧版剪贴板数据文件")};
    case incompatible:
        return {readerDomain(), code, QStringLiteral("旧版数据使用了加密或不兼容格式")};
    case incomplete:
        // Handled after the switch, so that every path through the function returns an error.
        break;
    }
    return {readerDomain(), incomplete, QStringLiteral("旧版数据文件不完整")};
}

LegacyImportError LegacyImportError::unreadableFile(RegularFileReader::Failure failure)
{
    return {fileDomain(), 0, RegularFileReader::failureText(failure)};
}

LegacyImportError::LegacyImportError(const QString &domain, int code, const QString &message)
    : m_domain(domain), m_code(code), m_message(message)
{
}
