#!/bin/bash
# The batch pipeline against a reference fit: the same random files fitted by
#   sdtfit rating|conditions --csv FILE...   (report, maximum, standard errors, profile intervals)
# and by R's ordinal::clm with confint(type = "profile") on each file, one after the other; prints
# the milliseconds per file of each and their ratio, for 6-category rating files and 4-condition
# files. R writes the files and times its own fits; the shell times sdtfit (the best of five
# runs of the whole batch, from starting the program to its end), as a user's shell runs it.
# Timing sdtfit from inside R instead would add R's own fork and shell, some 5 ms a batch. The
# default batch is a lab's folder of 1000 files; in a short one the few milliseconds that any
# program takes to start here weigh on the time per file (200 files: bench/batch-speed.sh 200).
#   bench/batch-speed.sh [FILES [SEED]]       (default 1000 files of each kind, seed 20261216)
# Needs R with r-cran-ordinal (apt-get install --no-install-recommends r-base-core r-cran-ordinal). SDTFIT names a built
# sdtfit to measure; otherwise the benchmark build's is built first.
set -eu
export LC_ALL=C # a decimal point in EPOCHREALTIME (seconds since the epoch, to the microsecond)
cd "$(dirname "$0")/.."
FILES=${1:-1000}
SEED=${2:-20261216}
if [ -z "${SDTFIT:-}" ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target sdtfit >/dev/null
    SDTFIT=$PWD/build/bench/apps/sdtfit/sdtfit
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
Rscript --vanilla - "$WORK" "$FILES" "$SEED" >"$WORK/reference" <<'RSCRIPT'
suppressPackageStartupMessages(library(ordinal))
args <- commandArgs(trailingOnly = TRUE)
work <- args[1]; n <- as.integer(args[2]); set.seed(as.integer(args[3]))

# Random tables with every cell filled, so that every fit has a finite maximum.
counts <- function(p, size) {
    repeat { x <- as.vector(rmultinom(1, size, p)); if (all(x > 0)) return(x) }
}
rating <- lapply(seq_len(n), function(i) {
    mu <- runif(1, 0.5, 2); sigma <- runif(1, 0.7, 1.5); cr <- sort(runif(5, -1, 2.5))
    pn <- diff(c(0, pnorm(cr), 1)); ps <- diff(c(0, pnorm((cr - mu) / sigma), 1))
    list(noise = counts(rev(pn), 200), signal = counts(rev(ps), 200))
})
conditions <- lapply(seq_len(n), function(i) {
    mu <- runif(1, 0.5, 2); sigma <- runif(1, 0.7, 1.5); cr <- sort(runif(4, -0.5, 2))
    t(sapply(cr, function(c) {
        f <- pnorm(-c); h <- pnorm((mu - c) / sigma)
        repeat {
            x <- c(rbinom(1, 100, 1 - f), rbinom(1, 100, f), rbinom(1, 100, 1 - h), rbinom(1, 100, h))
            if (all(x > 0 & x < 100)) return(x)
        }
    }))
})
ratingFiles <- file.path(work, sprintf("rating%04d.in", seq_len(n)))
conditionFiles <- file.path(work, sprintf("conditions%04d.in", seq_len(n)))
for (i in seq_len(n)) {
    writeLines(c(sprintf("Table %d", i), "6", paste(rating[[i]]$noise, collapse = " "),
                 paste(rating[[i]]$signal, collapse = " ")), ratingFiles[i])
    writeLines(c(sprintf("Table %d", i), "4",
                 apply(conditions[[i]], 1, paste, collapse = " ")), conditionFiles[i])
}

# The reference: each table fitted with its profile intervals, as one researcher would in R.
# Rating: P(category <= k) with one threshold per criterion, location mu and log-scale log sigma
# for signal trials. Conditions: a yes/no response with each condition's criterion as a location
# term, the same mu and sigma.
clmRating <- function(t) {
    d <- data.frame(y = factor(rep(1:6, 2), ordered = TRUE), s = rep(0:1, each = 6),
                    w = c(t$noise, t$signal))
    fit <- clm(y ~ s, scale = ~s, weights = w, data = d, link = "probit")
    confint(fit, type = "profile")
}
clmConditions <- function(t) {
    d <- data.frame(y = factor(rep(c("no", "yes", "no", "yes"), 4), levels = c("no", "yes"),
                               ordered = TRUE),
                    s = rep(c(0, 0, 1, 1), 4), m = factor(rep(1:4, each = 4)), w = as.vector(t(t)))
    fit <- clm(y ~ s + m, scale = ~s, weights = w, data = d, link = "probit")
    confint(fit, type = "profile")
}
elapsed <- function(expr) unname(system.time(expr)["elapsed"])
for (kind in c("rating", "conditions")) {
    tables <- if (kind == "rating") rating else conditions
    fitOne <- if (kind == "rating") clmRating else clmConditions
    # A profile clm cannot finish (it says why in a warning) still counts its time.
    failures <- 0
    reference <- elapsed(for (t in tables)
        if (inherits(try(suppressWarnings(fitOne(t)), silent = TRUE), "try-error"))
            failures <- failures + 1)
    cat(kind, reference, failures, "\n")
}
RSCRIPT

# The best of five runs of one batch over the files given, in seconds.
batch() {
    local kind=$1 best= run start end
    shift
    for run in 1 2 3 4 5; do
        start=$EPOCHREALTIME
        "$SDTFIT" "$kind" --csv "$@" >/dev/null 2>&1 || true
        end=$EPOCHREALTIME
        best=$(awk -v s="$start" -v e="$end" -v b="$best" \
                   'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
    done
    printf '%s' "$best"
}
while read -r kind reference failures; do
    own=$(batch "$kind" "$WORK/$kind"*.in)
    awk -v kind="$kind" -v n="$FILES" -v own="$own" -v ref="$reference" -v failed="$failures" \
        'BEGIN { printf "%-10s %4d files: sdtfit %7.3f ms per file, clm + profile confint %7.2f ms per file (%d failed): %6.1fx\n",
                        kind, n, 1000 * own / n, 1000 * ref / n, failed, ref / own }'
done <"$WORK/reference"
