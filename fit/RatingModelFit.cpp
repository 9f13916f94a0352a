/*
 * Fits a described rating model to noise and signal counts and turns the maximum into reportable
 * estimates and curves. FitRatingModelHeld drives the work: it turns away tables it cannot fit,
 * searches from the starting points, asks the model's own verdict or else RunOffCause whether the
 * maximum is finite, and then fills in the estimates. The likelihood rests on
 * RatingModelCellProbabilities, which turns the model's above function into one probability per
 * category and row. Counts and criteria must agree in length, with one criterion fewer than there
 * are kept categories.
 */
#include "fit/RatingModelFit.h"

#include "fit/RatingModelSearch.h"
#include "gauss/PreciseNormal.h"

#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Past this a criterion or an unbounded parameter has left every cell a count could show: an
// empty cell's probability there is below 1e-9.
constexpr double FarOut = 6;
// An empty cell whose probability has fallen below this at the end of the search is on its way
// to 0: at a finite maximum its expected count is about one trial in its row.
constexpr double VanishingProbability = 1e-6;

double Total(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

// Joins category numbers into a phrase: {3} gives "category 3" and {1, 3, 5} gives "categories 1,
// 3 and 5". An empty list would leave the noun without a number, so RunOffCause tests for that
// before it calls.
std::string CategoryList(const std::vector<int>& units)
{
    std::string text = units.size() == 1 ? "category " : "categories ";
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i > 0)
            text += i + 1 == units.size() ? " and " : ", ";
        text += std::to_string(units[i]);
    }
    return text;
}

// Why the search ran off: the parameters that left the axis and the empty cells that drive it.
// Nothing when the maximum is finite.
std::optional<std::string> RunOffCause(const RatingModel& model, const RatingCounts& table,
                                           const std::vector<double>& shape,
                                           const std::vector<double>& criteria)
{
    // With a lower bound of 0, a value of 0.2 is reported as running off to 0 and a value of 4.5
    // as running off to infinity. A parameter without a finite lower bound must pass FarOut in
    // size instead.
    std::vector<std::string> running;
    for (std::size_t i = 0; i < model.parameters.size(); ++i) {
        const ModelParameter& p = model.parameters[i];
        // A maximum on a closed bound is a proper result, reported through onBoundary, so it must
        // not count as running off.
        if (p.closed)
            continue;
        const std::string name(p.key);
        // A spread this far from 1 on a table whose cells vanish is on its way to its limit.
        if (std::isfinite(p.lower) && shape[i] - p.lower < 0.25)
            running.push_back(name + " runs off to " + (p.lower == 0 ? "0" : "its bound"));
        else if (std::isfinite(p.lower) && shape[i] > 4)
            running.push_back(name + " runs off to infinity");
        else if (!std::isfinite(p.lower) && std::fabs(shape[i]) > FarOut)
            running.push_back(name + " runs off to " + (shape[i] < 0 ? "-infinity" : "infinity"));
    }
    // Criteria that are rates are left out, because a far criterion there only means a rate close
    // to 0 or 1. The others are numbered from 1 in the order of the kept table.
    std::vector<int> far;
    if (!model.criteriaAreRates)
        for (std::size_t j = 0; j < criteria.size(); ++j)
            if (std::fabs(criteria[j]) > FarOut)
                far.push_back(static_cast<int>(j + 1));
    if (!far.empty()) {
        std::string text = far.size() == 1 ? "criterion " : "criteria ";
        for (std::size_t i = 0; i < far.size(); ++i)
            text += (i == 0 ? "" : i + 1 == far.size() ? " and " : ", ") + std::to_string(far[i]);
        running.push_back(text + " run" + (far.size() == 1 ? "s" : "") + " off to "
                          + (far.size() == 1 && criteria[static_cast<std::size_t>(far[0] - 1)] < 0
                                 ? "-infinity"
                                 : "infinity"));
    }
    // These are the probabilities at the point where the search stopped. A tiny one matters only
    // in a cell with a count of 0, since a cell with trials would pull the likelihood down as its
    // probability shrank.
    std::vector<double> pn, ps;
    RatingModelCellProbabilities(model, shape, criteria, pn, ps);
    std::vector<int> emptyNoise, emptySignal;
    for (std::size_t j = 0; j < pn.size(); ++j) {
        if (table.noise[j] == 0 && pn[j] < VanishingProbability)
            emptyNoise.push_back(table.categories[j]);
        if (table.signal[j] == 0 && ps[j] < VanishingProbability)
            emptySignal.push_back(table.categories[j]);
    }
    // A threshold model's guessing rate of 0 or 1 empties cells on a bound, not at infinity.
    if (model.criteriaAreRates) {
        // From here on only an open parameter in the running list can give a rate model a cause,
        // since its criteria were passed over above as well.
        emptyNoise.clear();
        emptySignal.clear();
    }
    // One entry in any of the three lists is enough for a cause; the maximum counts as finite only
    // when all three are empty.
    if (running.empty() && emptyNoise.empty() && emptySignal.empty())
        return std::nullopt;
    std::string text = "the likelihood keeps rising as ";
    if (running.empty()) {
        // Cells can vanish before a parameter or criterion has passed its limit, so the sentence
        // then takes a general subject.
        text += "the parameters run off";
    } else {
        for (std::size_t i = 0; i < running.size(); ++i)
            text += (i == 0 ? "" : i + 1 == running.size() ? " and " : ", ") + running[i];
    }
    // The finished text reads, for example, "the likelihood keeps rising as sigma runs off to 0;
    // no noise trials in categories 4 and 5".
    if (!emptyNoise.empty())
        text += "; no noise trials in " + CategoryList(emptyNoise);
    if (!emptySignal.empty())
        text += "; no signal trials in " + CategoryList(emptySignal);
    return text;
}

} // namespace

RatingCounts KeptRatingCounts(const std::vector<double>& noise, const std::vector<double>& signal)
{
    RatingCounts table;
    for (std::size_t j = 0; j < noise.size() && j < signal.size(); ++j) {
        // A category goes only when both rows are empty. Noise 5, 0, 3 with signal 2, 0, 0 keeps
        // categories 1 and 3, and the signal count of 0 in category 3 stays as an empty cell.
        if (noise[j] == 0 && signal[j] == 0)
            continue;
        table.noise.push_back(noise[j]);
        table.signal.push_back(signal[j]);
        table.categories.push_back(static_cast<int>(j + 1));
    }
    return table;
}

std::optional<ModelVerdict> GaussianMaximumVerdict(const RatingCounts& table,
                                                   std::span<const double> shape,
                                                   std::span<const double> criteria, bool unequal)
{
    CellTable cells;
    cells.criteria = static_cast<int>(criteria.size());
    cells.unitNoun = "category";
    cells.unitNounPlural = "categories";
    cells.emptyNames = { "noise trials", "signal trials" };
    const double nn = Total(table.noise), ns = Total(table.signal);
    for (std::size_t j = 0; j < table.noise.size(); ++j) {
        // Category j lies between criteria j - 1 and j, counted from 0. Three categories give the
        // pairs (-1, 0), (0, 1) and (1, 2); with only criteria 0 and 1 present, -1 and 2 mark the
        // open ends of the axis.
        const auto k = static_cast<std::ptrdiff_t>(j);
        cells.cells.push_back({ table.noise[j], nn, false, k - 1, k, table.categories[j], 0 });
        cells.cells.push_back({ table.signal[j], ns, true, k - 1, k, table.categories[j], 1 });
    }
    ModelPoint start;
    start.c.assign(criteria.begin(), criteria.end());
    // The start is given as a = mu / sigma and b = 1 / sigma: mu 1.5 with sigma 1.25 becomes a =
    // 1.2 and b = 0.8. The equal-variance model has no shape[1], so sigma is read only when
    // unequal is set.
    const double sigma = unequal ? shape[1] : 1;
    start.b = 1 / sigma;
    start.a = shape[0] / sigma;
    const MaximumSearch search = MaximiseLikelihood(cells, unequal, start);
    // Returning nothing hands the judgement back to FitRatingModelHeld, which then falls back on
    // RunOffCause.
    if (search.outcome == MaximumOutcome::Undetermined)
        return std::nullopt;
    ModelVerdict verdict;
    verdict.finite = search.outcome == MaximumOutcome::Finite;
    if (!verdict.finite)
        verdict.cause = AtInfinityCause(cells, search);
    // The order mu, then sigma must match the model's parameter list, because the caller copies
    // this vector into the fit and reads it by parameter index.
    verdict.shape = { search.point.Mu() };
    if (unequal)
        verdict.shape.push_back(search.point.Sigma());
    verdict.criteria = search.point.c;
    verdict.logLikelihood = search.logLikelihood;
    return verdict;
}

std::optional<RatingCounts> RatingCountsOfCells(const CellTable& cells)
{
    // K - 1 criteria mean K categories with two cells each, so 4 criteria need exactly 10 cells.
    // Any other count belongs to a different kind of table.
    if (!cells.orderedCriteria || !cells.tableStarts.empty()
        || cells.cells.size() != 2 * static_cast<std::size_t>(cells.criteria + 1))
        return std::nullopt;
    RatingCounts table;
    for (std::size_t i = 0; i + 1 < cells.cells.size(); i += 2) {
        const LikelihoodCell& noise = cells.cells[i];
        const LikelihoodCell& signal = cells.cells[i + 1];
        // Each pair must hold the noise cell first and then the signal cell of the same category,
        // the order in which GaussianMaximumVerdict lays them out.
        if (noise.signal || !signal.signal || noise.unit != signal.unit)
            return std::nullopt;
        table.noise.push_back(noise.count);
        table.signal.push_back(signal.count);
        table.categories.push_back(noise.unit);
    }
    return table;
}

void RatingModelCellProbabilities(const RatingModel& model, const std::vector<double>& shape,
                                  const std::vector<double>& criteria, std::vector<double>& noise,
                                  std::vector<double>& signal)
{
    const std::size_t k = criteria.size() + 1;
    noise.assign(k, 0);
    signal.assign(k, 0);
    // Each cell is the drop in the above probability from one criterion to the next. Above values
    // of 0.7 and 0.2 give cells of 0.3, 0.5 and 0.2; because the chain starts at 1 and ends at 0,
    // each row sums to 1.
    AboveCriterion below { 1, 1 }; // above the lowest end
    for (std::size_t j = 0; j < k; ++j) {
        const AboveCriterion above
            = j + 1 < k ? model.above(shape, criteria[j]) : AboveCriterion { 0, 0 };
        noise[j] = below.noise - above.noise;
        signal[j] = below.signal - above.signal;
        below = above;
    }
}

std::optional<double> RatingModelLogLikelihood(const RatingModel& model, const RatingCounts& table,
                                               const std::vector<double>& shape,
                                               const std::vector<double>& criteria)
{
    for (std::size_t i = 0; i < model.parameters.size(); ++i) {
        const ModelParameter& p = model.parameters[i];
        // A value equal to a bound is accepted only if the bounds are closed, so R = 0 can be
        // evaluated but sigma = 0 cannot.
        if (!std::isfinite(shape[i]) || shape[i] < p.lower || shape[i] > p.upper
            || (!p.closed && (shape[i] == p.lower || shape[i] == p.upper)))
            return std::nullopt;
    }
    // Criteria must rise strictly. Two equal ones would leave the category between them with no
    // width and so no probability.
    for (std::size_t j = 0; j < criteria.size(); ++j)
        if (!std::isfinite(criteria[j]) || (j > 0 && !(criteria[j] > criteria[j - 1])))
            return std::nullopt;
    std::vector<double> pn, ps;
    RatingModelCellProbabilities(model, shape, criteria, pn, ps);
    double l = 0;
    for (std::size_t j = 0; j < pn.size(); ++j) {
        for (const auto& [count, p] : { std::pair { table.noise[j], pn[j] },
                                        std::pair { table.signal[j], ps[j] } }) {
            // Empty cells add nothing and must be skipped, since 0 times the log of 0 is NaN and
            // would spoil the sum.
            if (count == 0)
                continue;
            // Written as a negation so that NaN is refused along with 0 and with a difference that
            // rounding has made negative.
            if (!(p > 0))
                return std::nullopt;
            l += count * std::log(p);
        }
    }
    if (!std::isfinite(l))
        return std::nullopt;
    return l;
}

bool RatingModelFit::OnBoundary() const
{
    return std::any_of(estimates.begin(), estimates.end(),
                       [](const ModelEstimate& e) { return e.onBoundary; })
           || std::any_of(criterionEstimates.begin(), criterionEstimates.end(),
                          [](const ModelEstimate& e) { return e.onBoundary; });
}

RatingModelFit FitRatingModelHeld(const RatingModel& model, const RatingCounts& table,
                                  const std::vector<std::pair<std::size_t, double>>& held,
                                  const RatingModelFit* from)
{
    RatingModelFit fit;
    // The fit keeps a pointer, so the model must outlive it. The outcome stays Undetermined until
    // a search has succeeded, which is why the early returns below set only the problem text.
    fit.model = &model;
    fit.trials = Total(table.noise) + Total(table.signal);
    const int categories = static_cast<int>(table.noise.size());
    fit.parameters = model.ParameterCount(categories);
    if (categories < 2) {
        fit.problem = "at least 2 categories with trials are needed";
        return fit;
    }
    // Each row's proportions sum to 1, which leaves K - 1 free per row. A model with 2 parameters
    // of its own needs 3 for 2 categories, more than the 2 available, but fits 3 categories, where
    // 4 meet 4.
    if (fit.parameters > 2 * (categories - 1)) {
        fit.problem = "the model has " + std::to_string(fit.parameters)
                      + " parameters, more than the " + std::to_string(2 * (categories - 1))
                      + " free proportions of a table of " + std::to_string(categories)
                      + " categories";
        return fit;
    }
    if (Total(table.noise) <= 0 || Total(table.signal) <= 0) {
        fit.problem = Total(table.noise) <= 0 ? "there are no noise trials" : "there are no signal trials";
        return fit;
    }
    auto starts = DefaultStarts(model, table, held);
    // An earlier fit is used only if its sizes match this model and table, as the vectors are
    // indexed together. The held values overwrite its own, so that this start obeys the
    // restriction too.
    if (from && from->shape.size() == model.parameters.size()
        && from->criteria.size() + 1 == table.noise.size()) {
        std::vector<double> shape = from->shape;
        for (const auto& [index, value] : held)
            shape[index] = value;
        starts.insert(starts.begin(), { shape, from->criteria });
    }
    std::vector<bool> onBound;
    const ModelMaximum best = MaximumWithBounds(model, table, held, starts, onBound);
    if (!best.ok) {
        fit.problem = "no starting point of the search has a finite likelihood";
        return fit;
    }
    fit.shape = best.shape;
    fit.criteria = best.criteria;
    fit.logLikelihood = best.logLikelihood;
    std::optional<ModelVerdict> verdict;
    // The model's own search takes no held values and would move those parameters away, so it is
    // asked only about the unrestricted fit.
    if (held.empty() && model.verdict)
        verdict = model.verdict(table, fit.shape, fit.criteria);
    if (verdict) {
        fit.outcome = verdict->finite ? ModelFitOutcome::Finite : ModelFitOutcome::AtInfinity;
        fit.problem = verdict->cause;
        // The model's own search may have gone on a little higher.
        if (verdict->finite && verdict->logLikelihood >= fit.logLikelihood - 1e-9) {
            // Point and log-likelihood are replaced together, because the interval code measures
            // every drop in likelihood from this value at this point.
            fit.shape = verdict->shape;
            fit.criteria = verdict->criteria;
            fit.logLikelihood = verdict->logLikelihood;
        }
    } else if (const auto cause = RunOffCause(model, table, fit.shape, fit.criteria)) {
        fit.outcome = ModelFitOutcome::AtInfinity;
        fit.problem = *cause;
    } else {
        fit.outcome = ModelFitOutcome::Finite;
    }
    // The model's parameters come first and in their own order; the interval code finds a
    // parameter's estimate by the same index and the derived ones right after them.
    for (std::size_t i = 0; i < model.parameters.size(); ++i) {
        ModelEstimate e;
        e.key = model.parameters[i].key;
        e.name = model.parameters[i].name;
        e.value = fit.shape[i];
        e.onBoundary = onBound[i];
        fit.estimates.push_back(e);
    }
    for (const DerivedEstimate& d : model.derived) {
        ModelEstimate e;
        e.key = d.key;
        e.name = d.name;
        e.value = d.value(fit.shape);
        fit.estimates.push_back(e);
    }
    for (std::size_t j = 0; j < fit.criteria.size(); ++j) {
        ModelEstimate e;
        // A rate is the upper tail area beyond the criterion, so a criterion of 0 is reported as
        // 0.5.
        e.value = model.criteriaAreRates ? PreciseNormalUpper(fit.criteria[j]) : fit.criteria[j];
        e.onBoundary = model.criteriaAreRates && std::fabs(fit.criteria[j]) >= RateEnd;
        // At the end of the search range the rate is set to its exact bound: everything lies above
        // a far negative criterion, giving 1, and nothing above a far positive one, giving 0.
        if (e.onBoundary)
            e.value = fit.criteria[j] < 0 ? 1 : 0;
        fit.criterionEstimates.push_back(e);
    }
    return fit;
}

std::vector<ModelCurvePoint> ModelRocCurve(const RatingModel& model,
                                           const std::vector<double>& shape, int points)
{
    std::vector<ModelCurvePoint> curve;
    // From the strictest criterion to the most lenient; the ends at +/-40 are the model's
    // limits to double precision.
    curve.reserve(static_cast<std::size_t>(points) + 2);
    const AboveCriterion top = model.above(shape, 40);
    curve.push_back({ top.noise, top.signal });
    for (int i = 0; i < points; ++i) {
        // The default of 201 points walks from 8 down to -8 in steps of 0.08. At least 2 points
        // are needed, as the step divides by points - 1.
        const double c = 8 - 16.0 * i / (points - 1);
        const AboveCriterion a = model.above(shape, c);
        curve.push_back({ a.noise, a.signal });
    }
    const AboveCriterion bottom = model.above(shape, -40);
    curve.push_back({ bottom.noise, bottom.signal });
    return curve;
}

std::vector<ModelCurvePoint> ModelZRocCurve(const RatingModel& model,
                                            const std::vector<double>& shape, int points)
{
    const boost::math::normal normal;
    std::vector<ModelCurvePoint> curve;
    for (const ModelCurvePoint& p : ModelRocCurve(model, shape, points)) {
        // The normal quantile is infinite at 0 and 1, so points too close to either are dropped
        // and the curve may be shorter than the one it comes from. The fields of the result hold z
        // values, not rates.
        if (!(p.falseAlarms > 1e-12 && p.falseAlarms < 1 - 1e-12 && p.hits > 1e-12
              && p.hits < 1 - 1e-12))
            continue;
        curve.push_back({ boost::math::quantile(normal, p.falseAlarms),
                          boost::math::quantile(normal, p.hits) });
    }
    return curve;
}

std::vector<ModelCurvePoint> ObservedRatingPoints(const RatingCounts& table)
{
    const double nn = Total(table.noise), ns = Total(table.signal);
    std::vector<ModelCurvePoint> points;
    double aboveNoise = 0, aboveSignal = 0;
    // The loop stops before category 1, whose running total would be the trivial point (1, 1), so
    // K categories give K - 1 points. Noise counts 50, 30, 20 give false-alarm rates of 0.2 and
    // then 0.5.
    for (std::size_t j = table.noise.size(); j-- > 1;) {
        aboveNoise += table.noise[j];
        aboveSignal += table.signal[j];
        points.push_back({ aboveNoise / nn, aboveSignal / ns });
    }
    return points;
}
