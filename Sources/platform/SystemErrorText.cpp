#include "SystemErrorText.h"

#include <QtGlobal>

#include <cerrno>
#include <utility>

namespace {

// The reasons a download or a folder most often meets.
const std::pair<int, const char16_t *> commonReasons[] = {
    {ENOENT, u"文件或文件夹不存在"},
    {EACCES, u"没有权限"},
    {EPERM, u"不允许此操作"},
    {ENOTDIR, u"不是文件夹"},
    {EISDIR, u"这是一个文件夹"},
    {EEXIST, u"已有同名的文件或文件夹"},
    {ENOEXEC, u"不是可执行的程序格式"},
    {ENOSPC, u"磁盘空间不足"},
    {EDQUOT, u"超出磁盘配额"},
    {EROFS, u"文件系统是只读的"},
    {ENAMETOOLONG, u"名称太长"},
    {ELOOP, u"符号链接层数过多"},
    {ETXTBSY, u"程序文件正被写入"},
    {EMFILE, u"打开的文件太多"},
    {ENFILE, u"打开的文件太多"},
    {ENOMEM, u"内存不足"},
    {E2BIG, u"参数太长"},
    {EIO, u"读写出错"},
    {EBUSY, u"正被占用"},
};

} // namespace

namespace SystemErrorText {

QString reason(int errorCode)
{
    for (const auto &[code, text] : commonReasons) {
        if (code == errorCode)
            return QString::fromUtf16(text);
    }
    return qt_error_string(errorCode);
}

QString reasonFromText(const QString &text)
{
    for (const auto &[code, chinese] : commonReasons) {
        // Qt words these the same way wherever it reports them.
        if (text.endsWith(qt_error_string(code)))
            return QString::fromUtf16(chinese);
    }
    return text;
}

} // namespace SystemErrorText
