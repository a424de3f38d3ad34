#pragma once

#include <QString>

// A strict reading of a whole number typed by the operator: an optional '-'
// followed by ASCII digits, nothing else (no blanks, no '+', no hex, no
// full-width digits), within the range of int. False otherwise; *value is
// left alone then.
bool ParseWholeNumber(const QString &text, int *value);
