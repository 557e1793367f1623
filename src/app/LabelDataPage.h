#pragma once
// The main window's page "yl": the label template to print and the label data
// every label job reads (编头, 条形码编号, 编尾, 数据扩充1, 数据扩充2), and the
// link "二维码－>" that opens the 2D-code panel beside it.
//
// Controls (objectName = member name): cxButtonEdit1 (ellipsis action
// cxButtonEdit1Button), cxTextEdit2, cxTextEdit5, cxTextEdit3, cxTextEdit1,
// cxTextEdit4, Label9 "二维码－>".

#include "app/MainSettings.h"

#include <QWidget>

class QLineEdit;

namespace mirel::app {

class LinkLabel;

class LabelDataPage final : public QWidget {
    Q_OBJECT
public:
    explicit LabelDataPage(QWidget* parent = nullptr);

    enum class Field { Prefix, Serial, Suffix, Data1, Data2 };
    // One field's text, read now.
    QString text(Field field) const;

    QString templatePath() const;
    void setTemplatePath(const QString& path);

    LabelDataTexts texts() const;
    void setTexts(const LabelDataTexts& texts);

public slots:
    void cxButtonEdit1PropertiesButtonClick(); // template choice

signals:
    void codePanelToggled(); // "二维码－>"

private:
    QLineEdit* cxButtonEdit1;
    QLineEdit* cxTextEdit2;
    QLineEdit* cxTextEdit5;
    QLineEdit* cxTextEdit3;
    QLineEdit* cxTextEdit1;
    QLineEdit* cxTextEdit4;
    LinkLabel* Label9;
};

} // namespace mirel::app
