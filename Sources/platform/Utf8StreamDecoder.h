#pragma once

#include <QByteArray>
#include <QString>

// Decodes UTF-8 that arrives in pieces: a character split between two
// pieces comes out whole. Bytes that are not UTF-8 become U+FFFD.
class Utf8StreamDecoder
{
public:
    QString decode(const QByteArray &bytes);
    // The end of the stream: an unfinished character becomes U+FFFD.
    QString finish();

private:
    QByteArray m_pending;
};
