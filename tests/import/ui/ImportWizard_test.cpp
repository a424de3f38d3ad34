#include "../ImportSession.h"
#include "import/ui/ImportWizard.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

QStringList Items(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

class ImportWizardTest : public ImportSuite
{
protected:
    void SetUp() override
    {
        ImportSuite::SetUp();
        customers = session->path(QStringLiteral("customers.xls"));
        xlstest::XlsFile::write(customers,
                                {{QStringLiteral("说明"), {{T("x")}}},
                                 {QStringLiteral("客户"),
                                  {{T("客户户号"), T("户名"), T("地址"), T("户名")},
                                   {T("WIZ01"), T("甲"), T("路1"), T("重复")},
                                   {T("WIZ02"), T("乙"), T("路2"), T("")},
                                   {T(""), T("丙"), T(""), T("")}}}});
    }

    void Wire(TForm_AA_InToData_Excel &w)
    {
        w.info = [this](const QString &t) { messages << t; };
        w.chooseFile = [this] { return chosen; };
        w.openFile = [this](const QString &p) {
            opened << p;
            return true;
        };
    }

    QString customers;
    QString chosen;
    QStringList messages, opened;
};

TEST_F(ImportWizardTest, CustomerWizardWalksTheStepsAndImportsTheSheet)
{
    TForm_AA_InToData_Excel3 w(nullptr);
    Wire(w);
    w.ImportKind = ImportKind::Customers;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("数据导入"));
    ASSERT_EQ(w.ComboBox3->count(), 1);
    EXPECT_EQ(w.ComboBox3->currentText(), QStringLiteral("客户资料"));
    EXPECT_FALSE(w.Panel1->isHidden());
    EXPECT_FALSE(w.Panel4->isHidden());
    EXPECT_TRUE(w.Panel2->isHidden());
    EXPECT_FALSE(w.BitBtn1->isEnabled());
    EXPECT_TRUE(w.ProgressBar1->isHidden());

    // The checks of step 1, in their order.
    w.BitBtn2Click();
    w.Edit1->setText(session->path(QStringLiteral("none.xls")));
    w.BitBtn2Click();
    chosen = customers;
    w.SpeedButton1Click();
    EXPECT_EQ(w.ComboBox1->count(), 2);
    EXPECT_EQ(w.ComboBox1->currentText(), QString());
    w.BitBtn2Click();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("请选择您要导入的文件！"), QStringLiteral("您要导入的文件不存在，请重新选择！"),
                                     QStringLiteral("请选择您要导入的工作表！")}));
    EXPECT_TRUE(w.Panel2->isHidden());
    messages.clear();

    // Step 2: the layout's keys, mapped by the column names; equal headings map the first.
    w.ComboBox1->setCurrentText(QStringLiteral("客户"));
    w.BitBtn2Click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    ASSERT_FALSE(w.Panel2->isHidden());
    EXPECT_TRUE(w.Panel1->isHidden());
    EXPECT_TRUE(w.BitBtn1->isEnabled());
    ImportMapping m = w.Mapping();
    ASSERT_EQ(m.size(), size_t(33));
    EXPECT_EQ(m[0], std::make_pair(QStringLiteral("*客户户号"), QStringLiteral("客户户号")));
    EXPECT_EQ(m[1], std::make_pair(QStringLiteral("*户名"), QStringLiteral("户名")));
    EXPECT_EQ(m[6], std::make_pair(QStringLiteral("地址"), QStringLiteral("地址")));
    auto *pick = qobject_cast<QComboBox *>(w.ValueListEditor1->cellWidget(3, 1));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->count(), 5);   // the empty entry and the four columns
    EXPECT_FALSE(pick->isEditable());

    // Delete clears a row; a required row left empty keeps the wizard in step 2.
    w.ValueListEditor1->setCurrentCell(1, 1);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(w.ValueListEditor1, &del);
    EXPECT_EQ(w.Mapping()[1].second, QString());
    w.BitBtn2Click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("带*号的为必选字段，请重新选择！")});
    EXPECT_TRUE(w.Panel3->isHidden());
    w.SetMapping(1, QStringLiteral("户名"));
    w.SetMapping(6, QString());   // 地址 not sent

    // Step 3: the import runs once the handler has returned.
    w.BitBtn2Click();
    EXPECT_FALSE(w.Panel3->isHidden());
    EXPECT_FALSE(w.ProgressBar1->isHidden());
    QTRY_VERIFY(w.ProgressBar1->isHidden());
    EXPECT_EQ(Items(w.ListView3), (QStringList{QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(3)")}));
    EXPECT_EQ(Items(w.ListView2), QStringList{QStringLiteral("导入失败！行(4)客户户号不能为空！")});
    EXPECT_TRUE(w.BitBtn1->isEnabled());
    EXPECT_TRUE(w.BitBtn4->isEnabled());
    EXPECT_FALSE(w.BitBtn2->isEnabled());
    const rpc::DataSet c = Rows(QStringLiteral("aa_company a"), QStringLiteral("tablecode='WIZ01'"), QStringLiteral("companyid asc"));
    ASSERT_EQ(c.recordCount(), 1);
    EXPECT_EQ(c.text(QStringLiteral("name")), QStringLiteral("甲"));
    EXPECT_EQ(c.text(QStringLiteral("adr")), QString());

    // The result files: each line ends CR CR LF, in the ANSI code page; then opened.
    w.N1Click();
    ASSERT_EQ(opened, QStringList{session->path(QStringLiteral("InDataSuccess.txt"))});
    QFile f(opened.last());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringDecoder gbk("GB18030");
    EXPECT_EQ(QString(gbk.decode(f.readAll())), QStringLiteral("导入成功！行(2)\r\r\n导入成功！行(3)\r\r\n"));
    w.N2Click();
    EXPECT_EQ(opened.last(), session->path(QStringLiteral("InDataError.txt")));

    // Back to step 2 with the mapping kept; forward imports the sheet again.
    w.BitBtn1Click();
    EXPECT_FALSE(w.Panel2->isHidden());
    EXPECT_TRUE(w.BitBtn2->isEnabled());
    EXPECT_EQ(w.Mapping()[6].second, QString());
    EXPECT_EQ(w.Mapping()[1].second, QStringLiteral("户名"));
    w.BitBtn2Click();
    EXPECT_TRUE(Items(w.ListView3).isEmpty());
    QTRY_VERIFY(w.ProgressBar1->isHidden());
    EXPECT_EQ(Items(w.ListView3).size(), 2);
    EXPECT_EQ(Items(w.ListView2).size(), 1);

    // Esc does not close; 退出 does.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &esc);
    EXPECT_TRUE(w.isVisible());
    w.BitBtn4Click();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ImportWizardTest, AWorkbookThatFailsKeepsTheSheetsOfTheOneBefore)
{
    TForm_AA_InToData_Excel1 w(nullptr);
    Wire(w);
    w.ImportKind = ImportKind::Bills;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("导入收据"));
    EXPECT_EQ(w.ComboBox3->currentText(), QStringLiteral("水费收据资料1"));

    chosen = customers;
    w.SpeedButton1Click();
    ASSERT_EQ(w.ComboBox1->count(), 2);
    const QString bad = session->path(QStringLiteral("bad.xls"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook");
    f.close();
    chosen = bad;
    w.SpeedButton1Click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("您要导入的文件错误，请重新选择！")});
    EXPECT_EQ(w.ComboBox1->count(), 2);

    // The sheet is read from the workbook tried last, which fails: the
    // wizard says why and stays in step 1 with the layout's keys.
    messages.clear();
    w.ComboBox1->setCurrentIndex(1);
    w.BitBtn2Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages[0].isEmpty());
    EXPECT_FALSE(w.Panel1->isHidden());
    EXPECT_EQ(w.ValueListEditor1->rowCount(), 24);

    // Browsing back to the good workbook reads its sheet; the bill layout's
    // required keys are not all there, so step 2 does not start the import.
    messages.clear();
    chosen = customers;
    w.SpeedButton1Click();
    w.ComboBox1->setCurrentText(QStringLiteral("客户"));
    w.BitBtn2Click();
    ASSERT_FALSE(w.Panel2->isHidden());
    EXPECT_EQ(w.Mapping()[5], std::make_pair(QStringLiteral("*客户户号"), QStringLiteral("客户户号")));
    w.BitBtn2Click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("带*号的为必选字段，请重新选择！")});

    // 上一步 from step 2 leads to step 1; the sample links open the layout's workbooks.
    w.BitBtn1Click();
    EXPECT_FALSE(w.Panel1->isHidden());
    EXPECT_FALSE(w.BitBtn1->isEnabled());
    opened.clear();
    w.Label5Click();
    w.Label7Click();
    EXPECT_EQ(opened, (QStringList{session->path(QStringLiteral("Template/水费收据资料导入模板1-1.xls")),
                                   session->path(QStringLiteral("Template/水费收据资料导入模板1-2.xls"))}));
    // Nothing to export: no file, nothing opened.
    opened.clear();
    w.N1Click();
    EXPECT_TRUE(opened.isEmpty());

    // A path typed over the browsed one only has to exist: the sheet still
    // comes from the workbook that was browsed.
    messages.clear();
    w.Edit1->setText(bad);
    w.BitBtn2Click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    ASSERT_FALSE(w.Panel2->isHidden());
    EXPECT_EQ(w.WorkbookPath(), customers);
    EXPECT_EQ(w.OpenSheet()->recordCount(), 3);
}

} // namespace

namespace {

TEST_F(ImportWizardTest, EachWizardOffersOnlyItsOwnLayout)
{
    TForm_AA_InToData_Excel3 w(nullptr);
    Wire(w);
    w.ImportKind = ImportKind::Bills;
    w.show();
    EXPECT_EQ(w.ComboBox3->count(), 0);
    w.Label5Click();
    EXPECT_TRUE(opened.isEmpty());
    chosen = customers;
    w.SpeedButton1Click();
    w.ComboBox1->setCurrentText(QStringLiteral("客户"));
    w.BitBtn2Click();
    ASSERT_FALSE(w.Panel2->isHidden());
    EXPECT_EQ(w.ValueListEditor1->rowCount(), 0);

    TForm_AA_InToData_Excel3 c(nullptr);
    Wire(c);
    c.ImportKind = ImportKind::Customers;
    c.show();
    c.Label5Click();
    c.Label7Click();
    EXPECT_EQ(opened, QStringList{session->path(QStringLiteral("Template/客户资料导入模板.xls"))});
}

} // namespace

namespace {

TEST(ImportWizardCloseTest, ACloseRequestIsDroppedWhileExitIsDisabled)
{
    TForm_AA_InToData_Excel3 w(nullptr);
    w.ImportKind = ImportKind::Customers;
    w.show();
    w.BitBtn4->setEnabled(false);   // as while an import runs
    w.close();
    EXPECT_TRUE(w.isVisible());
    w.BitBtn4Click();
    EXPECT_TRUE(w.isVisible());
    w.BitBtn4->setEnabled(true);
    w.close();
    EXPECT_FALSE(w.isVisible());
}

} // namespace
