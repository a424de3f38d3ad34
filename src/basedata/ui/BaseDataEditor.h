#pragma once

#include "core/ui/SessionPrompts.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <functional>

class QFrame;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ServerListView;
struct WriteOutcome;

// The text that refuses a base-data command: the module as the rights
// matrix names it and the action (新增, 修改, 删除, 导出).
QString BaseDataRefusal(const QString &module, const QString &action);

// The behaviour every small modal editor of base data shares: it shows a
// row of its opener's list (or an empty form), walks the list with
// 前一记录/后一记录, saves a new record with 保存新增 or the current one
// with 保存退出, asks before changes are lost and writes the result straight
// into the list. Each editor places its inputs on panel() and says how a
// record is shown, compared and saved.
class BaseDataEditor : public QDialog
{
    Q_OBJECT

public:
    BaseDataEditor(const QString &objectName, const QString &addRight, const QString &modifyRight,
                   QWidget *parent = nullptr);

    // Whether the editor adds a record or modifies the shown one.
    enum class Mode { Add, Modify };
    // What showRecord puts on the form: nothing, the selected row, or (after
    // an update, the inputs already holding it) only the row's key and values
    // as now saved.
    enum class Show { Empty, SelectedRow, SavedRow };

    Mode m_mode = Mode::Add;
    ServerListView *m_ownerList = nullptr;  // the opener's list
    int m_shownRow = -1;                    // the row shown (of the list's model), -1 none
    bool m_discardChanges = false;

    QPushButton *m_priorButton = nullptr;     // 前一记录(&B)
    QPushButton *m_nextButton = nullptr;      // 后一记录(&N)
    QPushButton *m_saveNewButton = nullptr;   // 保存新增(&S)
    QPushButton *m_saveExitButton = nullptr;  // 保存退出(&A)
    QPushButton *m_cancelButton = nullptr;    // 取消退出(&C)

    // The boxes; tests replace them. askSave answers Yes, No or Cancel.
    SessionPrompts prompts;
    std::function<QMessageBox::StandardButton(const QString &)> askSave;

    void saveNew();
    void saveAndClose();
    void cancel();
    void showPrior();
    void showNext();
    // Whether the editor may drop what it shows (saving first when the
    // operator says so).
    bool askSaveChanges();
    // Esc and closing: only when the changes may go.
    void reject() override;
    // Showing ends with the caret behind the first input's text.
    void setVisible(bool visible) override;
    // Leaving the name or the code edit: an empty code takes the pinyin
    // initials of the name.
    void fillCodeFromName();

    // Inserts (Add) or updates (Modify) the record on the form. True on success.
    virtual bool save(Mode mode) = 0;
    virtual void showRecord(Show what) = 0;
    // Whether an input differs from the record as loaded or saved.
    virtual bool hasChanges() const = 0;

    // The row the editor works on: the list's selected row, -1 none.
    int selectedOwnerRow() const;
    // A new row at the end of the list, selected, current and in view.
    int appendOwnerRow();

protected:
    QFrame *panel() const { return m_panel; }
    QVBoxLayout *panelLayout() const { return m_panelLayout; }
    // A label above its edit on the panel.
    void addLabelled(const QString &label, QWidget *input);
    // Enter walks the inputs in this order; from the last one to the first
    // enabled of 保存新增, 保存退出, 取消退出. The first is focused on show.
    void setEnterOrder(const QList<QWidget *> &inputs);
    // Leaving the name or the code edit while the code is empty fills it
    // with the pinyin initials of the name.
    void setPinyinPair(QLineEdit *name, QLineEdit *code);
    // Focus the first input with the caret after its text.
    void focusFirst();
    // Tells why the record cannot be saved and puts the operator back on
    // the input to mend; false, for save() to return.
    bool refuseSave(const QString &text, QWidget *input);
    // Whether the server took the write; otherwise refuses with 保存失败！
    // or the server's own reason.
    bool saved(const WriteOutcome &out, QWidget *input);
    // After the server took the save: `write` puts the record into the
    // shown row (an update) or into a new row at the end of the list (an
    // insert, after which the form is empty for the next one). True.
    bool showUpdated(const std::function<void(int row)> &write);
    bool showInserted(const std::function<void(int row)> &write);

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shows the row `step` rows away from the selected one.
    void walk(int step);

    QString m_addRight;
    QString m_modifyRight;
    QFrame *m_panel = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    QList<QWidget *> m_inputs;
    QLineEdit *m_pinyinNameEdit = nullptr;
    QLineEdit *m_pinyinCodeEdit = nullptr;
};
