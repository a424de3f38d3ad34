#pragma once

#include <QDialog>
#include <functional>

class PrintStyles;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// 编辑样式: a new style (StyleEditMode 0) or the name, title and default
// flag of the style RecId (StyleEditMode 1). Saving writes print.db and the
// template file through PrintStyles; Saved tells the opener.
class PrintStyleDialog : public QDialog
{
    Q_OBJECT
public:
    PrintStyleDialog(PrintStyles &styles, QWidget *parent = nullptr);

    // Set by the opener before Prepare().
    int StyleEditMode = 0;          // 0 new, 1 change RecId
    int StyleImportKind = -1;       // -1 no import, 0 a receipt from ImportedTemplate
    QString ImportedTemplate;
    int RecId = 0;
    bool Saved = false;

    std::function<void(const QString &)> info;   // ShowInfo

    // Fills the fields from the inputs above (the window's show step).
    void Prepare();
    void Save();

    QComboBox *ComboBox1 = nullptr;   // 样式类型
    QLineEdit *Edit1 = nullptr;       // 样式名称
    QLineEdit *Edit2 = nullptr;       // 自定义抬头
    QLineEdit *Edit3 = nullptr;       // 打印文件
    QCheckBox *CheckBox1 = nullptr;   // 默认样式
    QPushButton *BitBtn2 = nullptr;   // 保存(&S)
    QPushButton *BitBtn3 = nullptr;   // 取消(&C)

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PrintStyles &m_styles;
};
