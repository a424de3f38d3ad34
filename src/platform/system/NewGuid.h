#pragma once

#include <QString>

namespace sys {

// A new GUID as braced upper-case text with hyphens, 38 characters:
// "{6F9619FF-8B86-D011-B42D-00C04FC964FF}".
QString NewGuid();

} // namespace sys
