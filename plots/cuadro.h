#pragma once

#include <QDialog>
#include <QVector>

#include <vector>

class QString;
namespace veltrane {
class Automaton;
class HistorySeries;
}
namespace Ui {
class Cuadro;
}

// A window that plots one state's count over the generations, as it was when opened.
class Cuadro : public QDialog
{
    Q_OBJECT

public:
    explicit Cuadro(QWidget *parent = nullptr);
    ~Cuadro() override;

    // One graph of values against generations, with both axes from 0 to their largest value.
    void drawGraphic(QVector<double> values, QVector<double> generations);

    // The history series whose label ("Free Space", "Sources", ...) matches text, ignoring case; null if none.
    static const veltrane::HistorySeries *seriesForLabel(const veltrane::Automaton &automaton, const QString &text);

private:
    Ui::Cuadro *ui;
};
