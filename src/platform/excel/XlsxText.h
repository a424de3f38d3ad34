#pragma once

#include <QString>

namespace excel {

class XmlScanner;

// Texts as the parts of an .xlsx package write them.

// Strings of the package may carry characters XML cannot hold as _xHHHH_.
QString UnescapedText(QString text);

// The text of the <si> or <is> the scanner stands on: its <t> runs,
// phonetic runs left out.
QString RichText(XmlScanner &xml);

} // namespace excel
