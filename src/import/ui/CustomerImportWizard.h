#pragma once

#include "ExcelImportWizard.h"

// 数据导入, opened from the main menu with ImportKind 1.
class CustomerImportWizard : public ExcelImportWizard
{
    Q_OBJECT
public:
    explicit CustomerImportWizard(QWidget *owner) : ExcelImportWizard(Body::Customers, owner) {}
};
