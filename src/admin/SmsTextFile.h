#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The text of a receiver list file as 导入文本 reads it: by its byte-order
// mark (UTF-8, UTF-16 little or big endian); without one as UTF-8 when the
// bytes are valid UTF-8, else as GB18030, the code page such files are
// saved in on Chinese Windows. Nothing when the bytes are no text (control
// characters other than line breaks, tabs and form feeds, or bytes the code
// page does not read); error then says why, in the words the window shows.
std::optional<QString> DecodeTextFile(const QByteArray &bytes, QString *error = nullptr);

// The message shown when a chosen file is no text file.
QString NotTextFileMessage();
