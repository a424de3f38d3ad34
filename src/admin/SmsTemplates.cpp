/*
 * Looks up a template in the session's settings, checking the number against the array's size
 * first.
 */
#include "SmsTemplates.h"

#include "core/SessionState.h"

QString SmsTemplate(int number)
{
    const auto &templates = Session().SmsTemplates;
    if (number < 0 || number >= int(templates.size()))
        return QString();
    return templates[size_t(number)];
}
