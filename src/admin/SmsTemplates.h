#pragma once

#include <QString>

// The account set's six SMS templates by number, as the settings copy in
// Session().SmsTemplates holds them.
enum SmsTemplateNumber : int {
    SmsTemplateNone = -1,      // the empty entry of a template box
    SmsTemplateBill1 = 0,      // 格式1
    SmsTemplateBill2 = 1,      // 格式2
    SmsTemplateBill3 = 2,      // 格式3
    SmsTemplateDetailLine = 3, // 明细格式: one detail line inside "<收费明细>"
    SmsTemplateReminder1 = 4,  // 交费提醒1
    SmsTemplateReminder2 = 5,  // 交费提醒2
};

// The template of that number; "" for SmsTemplateNone and for every number
// outside 0..5.
QString SmsTemplate(int number);
