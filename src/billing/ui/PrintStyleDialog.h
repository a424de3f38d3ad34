#pragma once

#include "core/ui/SessionPrompts.h"

#include <QDialog>
#include <functional>

class PrintStyles;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// 编辑样式: a new style, or the name, title and default flag of a stored
// style. Saving writes print.db and the template file through PrintStyles;
// saved() tells the opener.
class PrintStyleDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Mode {
        New,           // 新增样式, 导入收据
        ChangeTitle,   // 修改抬头 of the style recId
    };

    PrintStyleDialog(PrintStyles &styles, QWidget *parent = nullptr);

    // Set by the opener before prepare().
    void setMode(Mode mode, int recId = 0);
    // 导入收据: the new style is a receipt whose template is copied from this file.
    void setImportedTemplate(const QString &file) { m_importedTemplate = file; }

    // The style saved, or the one changed.
    int recId() const { return m_recId; }
    bool saved() const { return m_saved; }

    SessionPrompts prompts;

    // Fills the fields from the inputs above (the window's show step).
    void prepare();
    // Proposes a style name, as the operator would type it.
    void setStyleName(const QString &name);
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool importing() const { return !m_importedTemplate.isEmpty(); }

    PrintStyles &m_styles;
    Mode m_mode = Mode::New;
    int m_recId = 0;
    QString m_importedTemplate;
    bool m_saved = false;

    QComboBox *m_typeBox = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_titleEdit = nullptr;   // 自定义抬头
    QLineEdit *m_printFileEdit = nullptr;
    QCheckBox *m_defaultStyleBox = nullptr;
    QPushButton *m_saveButton = nullptr, *m_cancelButton = nullptr;
};
