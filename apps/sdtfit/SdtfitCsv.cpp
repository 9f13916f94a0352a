#include "apps/sdtfit/SdtfitCsv.h"

#include "fit/Bootstrap.h"
#include "fit/ReportedQuantities.h"
#include "shell/CsvFields.h"
#include "shell/TextEncoding.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

std::string Integer(std::optional<int> value)
{
    return value ? std::to_string(*value) : std::string();
}

std::string Boolean(std::optional<bool> value)
{
    if (!value)
        return {};
    return *value ? "true" : "false";
}

// An endpoint of a profile interval. A side the likelihood never falls far enough on is Inf or
// -Inf, which R's read.csv and pandas read as infinities; sigma's limit 0 and the limits 0 and
// 1 of A(z) are ordinary numbers. An endpoint that could not be found is empty.
std::string ProfileEndField(const std::optional<ProfileInterval>& profile, bool upper)
{
    if (!profile)
        return {};
    const ProfileEnd& end = upper ? profile->upper : profile->lower;
    if (end.kind == ProfileEnd::Kind::Undetermined)
        return {};
    if (std::isinf(end.value))
        return end.value < 0 ? "-Inf" : "Inf";
    return CsvNumber(end.value);
}

const FitDetails* Details(const FileAnalysis& a)
{
    return a.details ? &*a.details : nullptr;
}

// The details of a fit that gave estimates.
const FitDetails* Estimated(const FileAnalysis& a)
{
    const FitDetails* d = Details(a);
    return d && d->estimated ? d : nullptr;
}

// The likelihood of a fit whose log-likelihood is known.
const LikelihoodDetail* Likelihood(const FileAnalysis& a)
{
    const FitDetails* d = Estimated(a);
    return d && d->likelihood.Known() ? &d->likelihood : nullptr;
}

std::string DeletedCategories(const FitDetails& d)
{
    std::string text;
    for (int category : d.deletedCategories) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(category);
    }
    return text;
}

// The failure, the reason the fit gave no estimates, or that its likelihood has no finite
// maximum.
std::string Message(const FileAnalysis& a)
{
    if (!a.message.empty()) {
        // After a failed report the details' verdict follows its message.
        if (a.details && a.details->reportFailed)
            return a.message + " "
                   + (a.details->likelihood.Finite()
                          ? std::string("The estimates are the likelihood's own maximum.")
                          : NoFiniteMaximumMessage(a.details->likelihood) + ".");
        return a.message;
    }
    if (a.note)
        return *a.note;
    return NoFiniteMaximumWarning(a).value_or("");
}

using D = FitDetails;
using L = LikelihoodDetail;

using Field = std::function<std::string(const FileAnalysis&)>;

// A field taken from a part of the details: empty where the file has no such part.
template <class PartOf, class Value> Field From(PartOf part, Value value)
{
    return [part, value](const FileAnalysis& a) {
        const auto* p = part(a);
        return p ? value(*p) : std::string();
    };
}

// One column: its name in the header and its field in a file's row. The header and every row
// come from this one list, so they always agree. A text column's field (a text that can come
// from the data) goes through CsvText; the others hold numbers, counts and the table's own words,
// written as they are.
struct Column {
    std::string name;
    Field field;
    bool text = false;
};

// The columns of one estimate: its value, standard error, Wald and (where it has one) profile
// interval, empty where the fit's model does not export it.
void AddEstimateColumns(std::vector<Column>& columns, const EstimateEntry& entry)
{
    using E = EstimateDetail;
    auto of = [&entry](const FileAnalysis& a) -> const EstimateDetail* {
        const FitDetails* d = Estimated(a);
        return d && entry.Exported(d->unequal) ? &entry.get(*d) : nullptr;
    };
    const std::string name(entry.key);
    columns.push_back({ name, From(of, [](const E& e) { return CsvNumber(e.estimate); }) });
    columns.push_back(
        { "se_" + name, From(of, [](const E& e) { return CsvNumber(e.standardError); }) });
    columns.push_back(
        { name + "_wald_lower", From(of, [](const E& e) { return CsvNumber(e.lower); }) });
    columns.push_back(
        { name + "_wald_upper", From(of, [](const E& e) { return CsvNumber(e.upper); }) });
    if (!entry.profiled)
        return;
    columns.push_back({ name + "_profile_lower",
                        From(of, [](const E& e) { return ProfileEndField(e.profile, false); }) });
    columns.push_back({ name + "_profile_upper",
                        From(of, [](const E& e) { return ProfileEndField(e.profile, true); }) });
}

void AddStatisticColumn(std::vector<Column>& columns, const StatisticEntry& entry)
{
    if (entry.key.empty())
        return;
    columns.push_back({ std::string(entry.key), [&entry](const FileAnalysis& a) {
                           const FitDetails* d = Details(a);
                           if (!d)
                               return std::string();
                           const std::optional<double> value = entry.get(*d);
                           if (!value)
                               return std::string();
                           return entry.integer ? Integer(static_cast<int>(*value))
                                                : CsvNumber(*value);
                       } });
}

const BootstrapResult* Bootstrap(const FileAnalysis& a)
{
    const FitDetails* d = Details(a);
    return d && d->bootstrap ? &*d->bootstrap : nullptr;
}

// The bootstrap's counts, then each quantity's percentile and BCa ends. The quantities are
// always the same four, so the columns do not depend on the model: sigma is empty under the
// equal-variance one.
void AddBootstrapColumns(std::vector<Column>& columns)
{
    using B = BootstrapResult;
    columns.push_back({ "bootstrap_replicates",
                        From(Bootstrap, [](const B& b) { return Integer(b.replicates); }) });
    columns.push_back(
        { "bootstrap_seed", From(Bootstrap, [](const B& b) { return std::to_string(b.seed); }) });
    columns.push_back(
        { "bootstrap_fitted", From(Bootstrap, [](const B& b) { return Integer(b.fitted); }) });
    columns.push_back({ "bootstrap_no_finite_maximum",
                        From(Bootstrap, [](const B& b) { return Integer(b.noFiniteMaximum); }) });
    columns.push_back({ "bootstrap_undetermined",
                        From(Bootstrap, [](const B& b) { return Integer(b.undetermined); }) });
    for (const std::string_view key : { "mu", "sigma", "d_a", "az" }) {
        for (const std::string_view method : { "percentile", "bca" }) {
            for (const bool upper : { false, true }) {
                const std::string name = "bootstrap_" + std::string(key) + "_" + std::string(method)
                                         + (upper ? "_upper" : "_lower");
                columns.push_back({ name, From(Bootstrap, [key, method, upper](const B& b) {
                                        for (const BootstrapQuantity& q : b.quantities) {
                                            if (q.key != key)
                                                continue;
                                            const std::optional<BootstrapInterval>& i
                                                = method == "bca" ? q.bca : q.percentile;
                                            if (!i)
                                                return std::string();
                                            return CsvNumber(upper ? i->upper : i->lower);
                                        }
                                        return std::string();
                                    }) });
            }
        }
    }
}

std::vector<Column> MakeColumns(bool bootstrap)
{
    std::vector<Column> c;
    c.push_back({ "file", [](const FileAnalysis& a) { return a.file; }, true });
    c.push_back({ "title",
                  [](const FileAnalysis& a) { return DecodeTextLine(a.title.value_or("")); },
                  true });
    c.push_back({ "program", [](const FileAnalysis& a) { return std::string(a.program); } });
    c.push_back({ "model", [](const FileAnalysis& a) {
                     return a.unequal ? std::string(*a.unequal ? "unequal" : "equal")
                                      : std::string();
                 } });
    c.push_back(
        { "status", [](const FileAnalysis& a) { return std::string(StatusWord(a.status)); } });
    c.push_back({ "count", [](const FileAnalysis& a) { return Integer(a.count); } });
    c.push_back({ "kept", From(Details, [](const D& d) { return Integer(d.units); }) });
    c.push_back({ "deleted", From(Details, DeletedCategories) });
    c.push_back(
        { "iterations", From(Details, [](const D& d) { return Integer(d.Iterations()); }) });
    c.push_back({ "converged", From(Details, [](const D& d) { return Boolean(d.Converged()); }) });
    c.push_back({ "finite_maximum", From(Likelihood, [](const L& l) {
                      const bool known = l.maximum != MaximumOutcome::Undetermined;
                      return Boolean(known ? std::optional<bool>(l.Finite()) : std::nullopt);
                  }) });

    for (const EstimateEntry& entry : EstimateEntries())
        AddEstimateColumns(c, entry);
    for (const StatisticEntry& entry : StatisticEntries())
        AddStatisticColumn(c, entry);
    if (bootstrap)
        AddBootstrapColumns(c);
    c.push_back({ "message", Message, true });
    return c;
}

const std::vector<Column>& Columns(bool bootstrap)
{
    static const std::vector<Column> plain = MakeColumns(false);
    static const std::vector<Column> withBootstrap = MakeColumns(true);
    return bootstrap ? withBootstrap : plain;
}

} // namespace

std::string CsvHeader(bool bootstrap)
{
    std::string line;
    for (const Column& column : Columns(bootstrap))
        line += (line.empty() ? "" : ",") + column.name;
    return line + '\n';
}

std::string CsvRow(const FileAnalysis& analysis, bool bootstrap)
{
    std::string line;
    bool first = true;
    for (const Column& column : Columns(bootstrap)) {
        if (!first)
            line += ',';
        first = false;
        const std::string field = column.field(analysis);
        line += column.text ? CsvText(field) : field;
    }
    return line + '\n';
}
