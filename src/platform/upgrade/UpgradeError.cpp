/*
 * Keeps the message twice: as UTF-8 for what(), as QString for text().
 */
#include "UpgradeError.h"

namespace upgrade {

UpgradeError::UpgradeError(Kind kind, const QString &text)
    : std::runtime_error(text.toStdString()), m_kind(kind), m_text(text)
{
}

} // namespace upgrade
