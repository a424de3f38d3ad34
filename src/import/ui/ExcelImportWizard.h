#pragma once

#include "core/BusyGuard.h"
#include "core/ui/SessionPrompts.h"
#include "import/ImportLayouts.h"
#include "import/ImportRun.h"
#include "platform/excel/WorkbookReader.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QAction;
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
// import runs on the GUI thread right after 下一步 has returned; between two
// bills it lets the operator's 取消 through, and while it runs nothing else
// closes or changes the window. Only 退出, or a close request while no
// import runs, closes it; Esc does not.
//
// The controls carry object names for those who look them up: layoutBox,
// fileEdit, browseButton, firstSampleLink, secondSampleLink, sheetBox,
// mappingGrid, successList, errorList, backButton, nextButton, exitButton,
// cancelButton, progressBar and the steps workbookStep, mappingStep,
// resultStep, pictureStep.
class ExcelImportWizard : public QDialog
{
    Q_OBJECT

public:
    enum class Body { Bills, Customers };
    ExcelImportWizard(Body body, QWidget *owner);
    ~ExcelImportWizard() override;

    // The layout number (ImportKind), set by the opener before the window is shown.
    int importKind() const { return m_importKind; }
    void setImportKind(int kind) { m_importKind = kind; }

    // What the window reaches outside itself, replaceable for scripted
    // runs. Unset: ShowInfo, the open-file dialog, the desktop's opener.
    SessionPrompts prompts;
    std::function<QString()> chooseFile;        // "" when cancelled
    std::function<bool(const QString &path)> openFile;

    // The workbook whose sheets are listed, and the sheet read from it.
    QString workbookPath() const { return m_workbook; }
    const std::optional<excel::SheetTable> &openSheet() const { return m_sheet; }
    ImportMapping mapping() const;
    // The column chosen for grid row (from 0).
    void setMapping(int row, const QString &column);
    bool importRunning() const { return m_running; }

public slots:
    // Step 1 as the window opens: the layout entry, the first panels.
    void prepareFirstStep();
    void browseWorkbook();
    void goBack();      // 上一步
    void goNext();      // 下一步
    void exitWizard();  // 退出
    void chooseLayout();
    void openFirstSample();
    void openSecondSample();
    void exportSuccesses();   // 导出成功信息(Txt)
    void exportErrors();      // 导出错误信息(Txt)
    // Backspace or Delete in the grid: the current row loses its column.
    void clearCurrentMapping();
    // The import itself, which 下一步 of step 2 has queued.
    void runImport();
    // 取消 while the import runs: it stops after the bill in progress.
    void cancelImport();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    bool open(const QString &path);
    bool listSheets(const QString &path);
    void loadGrid(const QStringList &columns);
    void exportList(QTreeWidget *list, const QString &file);
    void openSample(int index);
    void showOnly(QFrame *step);
    int ownLayout() const;

    Body m_body;
    int m_importKind = 0;
    QString m_workbook;
    std::unique_ptr<excel::Workbook> m_book;   // m_workbook, opened
    QString m_bookStamp;                       // its size and time when opened
    std::optional<excel::SheetTable> m_sheet;
    bool m_running = false;
    bool m_cancelRequested = false;
    std::unique_ptr<BusyGuard> m_busy;

    QFrame *m_pictureStep, *m_workbookStep, *m_mappingStep, *m_resultStep;
    QLabel *m_picture;
    QComboBox *m_layoutBox, *m_sheetBox;
    QLineEdit *m_fileEdit;
    QToolButton *m_browseButton;
    QLabel *m_firstSampleLink, *m_secondSampleLink;
    QTableWidget *m_mappingGrid;
    QTreeWidget *m_successList, *m_errorList;
    QMenu *m_resultMenu;
    QAction *m_exportSuccessesAction, *m_exportErrorsAction;
    QPushButton *m_backButton, *m_nextButton, *m_exitButton, *m_cancelButton;
    QProgressBar *m_progressBar;
};
