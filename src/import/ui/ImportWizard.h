#pragma once

#include "import/ImportLayouts.h"
#include "import/ImportRun.h"
#include "platform/excel/WorkbookReader.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolButton;
class QTreeWidget;

// The three-step Excel import window shared by 导入收据 (bills) and 数据导入
// (customers): 1 layout, workbook and sheet; 2 each key of the layout mapped
// to a sheet column; 3 the import, with its success and error lists. The
// import runs on the GUI thread right after 下一步 has returned; while it
// runs nothing closes the window. Only 退出, or a close request while no
// import runs, closes it; Esc does not.
class TForm_AA_InToData_Excel : public QDialog
{
    Q_OBJECT

public:
    enum class Body { Bills, Customers };
    TForm_AA_InToData_Excel(Body body, QWidget *owner);
    ~TForm_AA_InToData_Excel() override;

    // The layout number, set by the opener before the window is shown.
    int ImportKind = 0;

    // What the window reaches outside itself, replaceable for scripted
    // runs. Unset: ShowInfo, the open-file dialog, the desktop's opener.
    std::function<void(const QString &)> info;
    std::function<QString()> chooseFile;        // "" when cancelled
    std::function<bool(const QString &path)> openFile;

    // The handlers, as the controls call them.
    void FormShow();
    void SpeedButton1Click();
    void BitBtn1Click();   // 上一步
    void BitBtn2Click();   // 下一步
    void BitBtn4Click();   // 退出
    void ComboBox3Change();
    void Label5Click();
    void Label7Click();
    void N1Click();        // 导出成功信息(Txt)
    void N2Click();        // 导出错误信息(Txt)
    // Backspace or Delete in the grid: the current row loses its column.
    void ClearCurrentMapping();
    // The import itself, which 下一步 of step 2 has queued.
    void RunImport();

    // The controls, by their design names.
    QFrame *Panel1, *Panel2, *Panel3, *Panel4;
    QLabel *Image1, *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label9, *Label10;
    QComboBox *ComboBox1, *ComboBox3;
    QLineEdit *Edit1;
    QToolButton *SpeedButton1;
    QTableWidget *ValueListEditor1;
    QTreeWidget *ListView2, *ListView3;
    QMenu *PopupMenu1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn4;
    QProgressBar *ProgressBar1;

    // The workbook last chosen with the browse button, and the open sheet.
    QString WorkbookPath() const { return m_workbook; }
    const std::optional<excel::SheetTable> &OpenSheet() const { return m_sheet; }
    ImportMapping Mapping() const;
    // The column chosen for grid row (from 0).
    void SetMapping(int row, const QString &column);
    bool importRunning() const { return m_running; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void tell(const QString &text);
    bool open(const QString &path);
    void loadGrid(const QStringList &columns);
    void exportList(QTreeWidget *list, const QString &file);
    void openSample(int index);
    int ownLayout() const;

    Body m_body;
    QString m_workbook;
    std::optional<excel::SheetTable> m_sheet;
    bool m_running = false;
    bool m_shown = false;
};

// 导入收据, opened from bill entry with ImportKind 0.
class TForm_AA_InToData_Excel1 : public TForm_AA_InToData_Excel
{
    Q_OBJECT
public:
    explicit TForm_AA_InToData_Excel1(QWidget *owner) : TForm_AA_InToData_Excel(Body::Bills, owner) {}
};

// 数据导入, opened from the main menu with ImportKind 1.
class TForm_AA_InToData_Excel3 : public TForm_AA_InToData_Excel
{
    Q_OBJECT
public:
    explicit TForm_AA_InToData_Excel3(QWidget *owner) : TForm_AA_InToData_Excel(Body::Customers, owner) {}
};
