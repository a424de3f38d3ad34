#pragma once

#include "ExcelImportWizard.h"

// 导入收据, opened from bill entry with ImportKind 0.
class BillImportWizard : public ExcelImportWizard
{
    Q_OBJECT
public:
    explicit BillImportWizard(QWidget *owner) : ExcelImportWizard(Body::Bills, owner) {}
};
