#pragma once

#include "shell/OutputLog.h"
#include "shell/RunOutcome.h"

#include <functional>
#include <optional>
#include <span>
#include <vector>

struct ConditionsRunInput;

// The counts of the conditions read so far, with the row totals the fit needs.
struct ConditionsTable {
    std::vector<double> hits, signalTrials, falseAlarms, noiseTrials;
};

// Converts and prints the rows in order, each as soon as its cells are converted, so a faulty
// row leaves the rows before it in the log. Stops at the first cell that does not convert and
// returns it; nothing when every row converted. The vectors grow with the rows read: an
// announced size costs nothing until its cells are there. A condition without noise (or
// signal) trials fails in its proportion, before its line is printed.
std::optional<InvalidCell> ReadAndPrintConditionsRows(const ConditionsRunInput& input,
                                                      ConditionsTable& table, OutputLog& log);

// Expected frequencies over the 4M cells: each row's "no" cell gets the fitted probability
// below the criterion times the row total, its "yes" cell the remainder. Calls
// cell(observed, expected) for the rejections, false alarms, misses and hits of each condition
// in turn.
void ForEachExpectedConditionsCell(
    const ConditionsTable& table, std::span<const double> criteria, double mu, double sigma,
    const std::function<void(double observed, double expected)>& cell);

// 2M free proportions; the model fits M criteria plus mu (and sigma under unequal variance).
int ConditionsDegreesOfFreedom(int conditions, bool unequal);
