#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The text of a Q&A file the user picked: UTF-8 (a byte-order mark is
// dropped), or GB18030 for a file that is not valid UTF-8 but decodes
// cleanly as GB18030 (spreadsheets in a Chinese locale save CSV as GBK,
// which GB18030 contains). Neither: UTF-8 with U+FFFD for each ill-formed
// sequence.
class QATextDecoder
{
public:
    QATextDecoder() = delete;

    // Nothing when the data is not text: it holds a C0 control character
    // other than tab and the line breaks (NUL first of all), which no text
    // file has and any binary file of some size does. Bytes below 0x30 are
    // ASCII in both encodings, so this is read from the bytes themselves.
    static std::optional<QString> decode(const QByteArray &data);
};
