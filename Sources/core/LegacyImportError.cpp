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
        break;
    }
    return {readerDomain(), incomplete, QStringLiteral("旧版数据文件不完整")};
}

LegacyImportError LegacyImportError::unreadableFile(RegularFileReader::Failure failure)
{
    using Failure = RegularFileReader::Failure;
    switch (failure) {
    case Failure::missing:
        return {fileDomain(), 0, QStringLiteral("文件不存在")};
    case Failure::denied:
        return {fileDomain(), 0, QStringLiteral("没有读取该文件的权限")};
    case Failure::directory:
        return {fileDomain(), 0, QStringLiteral("选择的是文件夹，不是文件")};
    case Failure::notRegular:
        return {fileDomain(), 0, QStringLiteral("不是普通文件")};
    case Failure::tooLarge:
        return {fileDomain(), 0, QStringLiteral("文件太大")};
    case Failure::other:
        break;
    }
    return {fileDomain(), 0, QStringLiteral("无法读取该文件")};
}

LegacyImportError::LegacyImportError(const QString &domain, int code, const QString &message)
    : m_domain(domain), m_code(code), m_message(message)
{
}
