#pragma once

#include <QDialog>

class QLabel;

// 关于...: the banner, the rights notice, the version and the supplier's
// contacts. Esc closes it.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

    // "26.0.6498.35721(Build2017101601)": the program file's version and the client build.
    static QString versionText();
    static QString webAddress();

    QLabel *m_versionLabel = nullptr;
    QLabel *m_websiteLabel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openWebsite();
};
