#pragma once

#include <QString>

// Unicode rules that Qt's own helpers do not give directly.
namespace UnicodeText {
// Whether a character has a Unicode numeric type: the N* categories, plus
// the Han ideographs with a numeric value (一, 三, 萬, 壹 ...) whose general
// category is a letter and which Qt's tables therefore do not count.
bool hasNumericType(char32_t codePoint);
// Number of user-perceived characters (grapheme clusters).
int graphemeCount(const QString &text);
}
