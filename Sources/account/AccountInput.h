#pragma once

#include <QString>
#include <optional>

// Validation and normalisation of what the user types into the sign-in forms.
namespace AccountInput {

// The bare 11-digit mobile number: white space and "-" removed anywhere,
// a leading "+86" removed, then a leading "86" of a 13-character text.
std::optional<QString> normalizePhone(const QString &phoneInput);
// Trimmed and lower-cased; nullopt unless it looks like name@host.tld.
std::optional<QString> normalizeEmail(const QString &emailInput);
// Exactly six decimal digits of any script (full-width digits count), untrimmed.
bool isSmsCode(const QString &code);
// Equality under canonical equivalence.
bool sameText(const QString &a, const QString &b);

} // namespace AccountInput
