/*
 * Draws one count history as a curve in a dialog, and finds the series of an automaton that
 * belongs to a label. The lookup yields a series while the drawing takes plain vectors, so the
 * copying between them is left to the caller.
 */
#include "cuadro.h"
#include "ui_cuadro.h"

#include "automaton.h"

#include <algorithm>

Cuadro::Cuadro(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::Cuadro)
{
    ui->setupUi(this);
}

Cuadro::~Cuadro()
{
    delete ui;
}

void Cuadro::drawGraphic(QVector<double> values, QVector<double> generations)
{
    QCustomPlot *plot = ui->graphicWidget;
    plot->addGraph();
    // QCustomPlot takes the keys before the values, the reverse of this method's parameters.
    plot->graph(0)->setData(generations, values);
    plot->xAxis->setLabel(QStringLiteral("Generation"));
    plot->yAxis->setLabel(QStringLiteral("Cells"));
    // An empty history has no largest value: the axes keep their initial range.
    if (!values.isEmpty() && !generations.isEmpty()) {
        plot->xAxis->setRange(0, *std::max_element(generations.cbegin(), generations.cend()));
        plot->yAxis->setRange(0, *std::max_element(values.cbegin(), values.cend()));
    }
    plot->replot(QCustomPlot::rpRefreshHint);
}

const veltrane::HistorySeries *Cuadro::seriesForLabel(const veltrane::Automaton &a, const QString &text)
{
    // The entries are addresses inside a, so the table is built on each call and the returned
    // pointer is good only while a lives.
    const struct {
        const char *label;
        const veltrane::HistorySeries *series;
    } table[] = {
        {"Free Space", &a.historyQ0},         {"Sources", &a.historyQ1},
        {"Physarum expansion", &a.historyQ7}, {"Gel in evaluation", &a.historyQ4},
        {"Gel with nutrients", &a.historyQ5}, {"Gel without nutrients", &a.historyQ8},
    };
    for (const auto &entry : table) {
        if (text.compare(QLatin1String(entry.label), Qt::CaseInsensitive) == 0)
            return entry.series;
    }
    return nullptr;
}
