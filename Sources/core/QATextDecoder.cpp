#include "QATextDecoder.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

bool isText(const QByteArray &data)
{
    return std::none_of(data.cbegin(), data.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\v' && byte != '\f' && byte != '\r';
    });
}

} // namespace

std::optional<QString> QATextDecoder::decode(const QByteArray &data)
{
    if (!isText(data))
        return std::nullopt;
    // Stateless: a sequence cut off at the end is an error too, not held back for more input.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb18030("GB18030", QStringConverter::Flag::Stateless);
    if (gb18030.isValid()) {
        QString chinese = gb18030.decode(data);
        if (!gb18030.hasError())
            return chinese;
    }
    return text;
}
