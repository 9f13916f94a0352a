#pragma once

#include "fit/RatingModel.h"

#include <ostream>
#include <string>
#include <vector>

// sdtfit rating FILE... --model KEY and --models: the rating models beyond the Gaussian report
// (fit/RatingModelFit.h), one model's fit or all of them compared, as text (one file), JSON
// (one document per file, each on one line) or CSV.
enum class ModelsFormat { Text, Json, Csv };

struct ModelsRequest {
    const RatingModel* model = nullptr; // --model KEY; nothing for --models
    std::vector<std::string> files;
    ModelsFormat format = ModelsFormat::Text;
};

// Writes the fits and returns sdtfit's exit status: 2 when a file cannot be read or a count is
// not an integer, 1 when a table cannot be fitted, else 0. Failures go to err, one line each.
int RunRatingModels(const ModelsRequest& request, std::ostream& out, std::ostream& err,
                    char decimalSeparator);

// sdtfit rating FILE... --summary --model KEY: every file fitted with the model (ev and uv
// too, by the same search as the others) and the spread of each of its parameters and derived
// estimates over the fits with a finite maximum (fit/GroupSummary.h: ModelGroupSummary), as text,
// one JSON document or CSV lines of statistic and value. The files without a finite maximum are
// counted and named; the status is RunRatingModels'.
int RunRatingModelSummary(const ModelsRequest& request, std::ostream& out, std::ostream& err,
                          char decimalSeparator);

// After the Gaussian details of a rating file whose binormal has no finite maximum (asked for
// with --model uv or ev): the models that have one, with their estimates. Nothing when the file
// cannot be read.
void PrintFiniteModelsOfFile(const std::string& file, std::ostream& out, char decimalSeparator);
