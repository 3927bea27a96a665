#pragma once

#include <QDialog>

namespace Ui {
class Dialog;
}

// The about window: title, credits, the institute's and the school's names and logos
// over the background picture, all loaded by bare name from the current directory.
class Dialog : public QDialog
{
    Q_OBJECT

public:
    explicit Dialog(QWidget *parent = nullptr);
    ~Dialog() override;

private:
    Ui::Dialog *ui;
};
