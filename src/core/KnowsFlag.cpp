/*
 * Reads and writes one integer flag in an ini file; a failed write throws.
 */
#include "KnowsFlag.h"

#include <QSettings>

namespace {
const QString kKey = QStringLiteral("Cfg/KnowsFlag");
}

int ReadKnowsFlag(const QString &configIniPath)
{
    const QSettings ini(configIniPath, QSettings::IniFormat);
    bool ok = false;
    const int value = ini.value(kKey).toString().trimmed().toInt(&ok);
    return ok ? value : 1;
}

void WriteKnowsFlag(const QString &configIniPath, bool showAtStart)
{
    QSettings ini(configIniPath, QSettings::IniFormat);
    ini.setValue(kKey, showAtStart ? 1 : 0);
    // sync() forces the write now, so that status() can report its failure.
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw std::runtime_error("config.ini cannot be written: " + configIniPath.toStdString());
}
