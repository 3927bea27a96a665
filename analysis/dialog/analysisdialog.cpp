/*
 * Shows the network figures of one automaton as plain text, worked out from scratch at each
 * refresh. A refresh builds a new timeline from the automaton's history, lets analyseNetwork join
 * it with the current lattice, and replaces the whole text. The copy button and text() both read
 * that text back from the widget.
 */
#include "analysisdialog.h"
#include "ui_analysisdialog.h"

#include "network.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

// The dialog keeps a reference, not a copy, so the automaton must outlive it.
AnalysisDialog::AnalysisDialog(const veltrane::Automaton &automaton, QWidget *parent)
    : QDialog(parent)
    , automaton(automaton)
    , ui(new Ui::AnalysisDialog)
{
    ui->setupUi(this);
    connect(ui->refreshButton, &QPushButton::clicked, this, &AnalysisDialog::refresh);
    connect(ui->copyButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(ui->figuresText->toPlainText()); });
    refresh();
}

AnalysisDialog::~AnalysisDialog()
{
    delete ui;
}

QString AnalysisDialog::text() const
{
    return ui->figuresText->toPlainText();
}

void AnalysisDialog::refresh()
{
    veltrane::Timeline timeline;
    timeline.addHistory(automaton);
    const veltrane::NetworkFigures f = veltrane::analyseNetwork(automaton.lattice, &timeline);
    QString text = tr("Generation %1, %2 × %2 cells\n\n")
                       .arg(automaton.generation)
                       .arg(automaton.lattice.dimension());
    text += QString::fromStdString(veltrane::figuresText(f));
    if (!f.sources.empty()) {
        text += tr("\nreached sources (row, column): steps along the network / shortest steps = stretch\n");
        for (const veltrane::SourcePath &p : f.sources) {
            // A step count of -1 means no path: a source walled in by repellent reads "none / none
            // = none".
            const auto steps = [](std::int64_t s) { return s < 0 ? QStringLiteral("none") : QString::number(s); };
            text += QStringLiteral("(%1, %2): %3 / %4 = %5\n")
                        .arg(p.row)
                        .arg(p.column)
                        .arg(steps(p.networkSteps), steps(p.shortestSteps),
                             p.stretch ? QString::fromStdString(veltrane::formatNumber(*p.stretch))
                                       : QStringLiteral("none"));
        }
    }
    ui->figuresText->setPlainText(text);
}
