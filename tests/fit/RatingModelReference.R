# The independent maxima that tests/fit/RatingModelTest.cpp checks the rating models against:
# Rscript tests/fit/RatingModelReference.R (R 4.2, base only; about 30 s). The first pass fits every model
# with the criteria as c_1 and log gaps; the second fits the threshold models again with the guessing
# rates themselves as parameters, so that a rate of exactly 1 can be reached.

# Independent maximum-likelihood fits of the rating models, several starts with optim and nlminb.
tables <- list(
  example = list(n = c(166,161,138,128,63,43), s = c(47,65,66,92,136,294)),
  ct = list(n = c(33,6,6,11,2), s = c(3,2,2,11,33)),
  degenerate = list(n = c(30,19,8,2,1), s = c(0,0,0,12,48)))
# above(c) for noise and signal, theta the model's own parameters (natural scale)
models <- list(
  ev = list(k = 1, lo = -Inf, hi = Inf, f = function(th, c) list(n = pnorm(-c), s = pnorm(th[1] - c))),
  uv = list(k = 2, lo = c(-Inf, 1e-8), hi = c(Inf, Inf),
            f = function(th, c) list(n = pnorm(-c), s = pnorm((th[1] - c) / th[2]))),
  dpsd = list(k = 2, lo = c(0, -Inf), hi = c(1, Inf),
              f = function(th, c) list(n = pnorm(-c), s = th[1] + (1 - th[1]) * pnorm(th[2] - c))),
  mixture = list(k = 2, lo = c(0, -Inf), hi = c(1, Inf),
                 f = function(th, c) list(n = pnorm(-c), s = th[1] * pnorm(th[2] - c) + (1 - th[1]) * pnorm(-c))),
  ht2 = list(k = 2, lo = c(0, 0), hi = c(1, 1),
             f = function(th, c) list(n = (1 - th[2]) * pnorm(-c), s = th[1] + (1 - th[1]) * pnorm(-c))),
  ht2eq = list(k = 1, lo = 0, hi = 1,
               f = function(th, c) list(n = (1 - th[1]) * pnorm(-c), s = th[1] + (1 - th[1]) * pnorm(-c))))
loglik <- function(m, th, c, t) {
  a <- m$f(th, c)
  pn <- -diff(c(1, a$n, 0)); ps <- -diff(c(1, a$s, 0))
  if (any(pn[t$n > 0] <= 0) || any(ps[t$s > 0] <= 0)) return(-1e300)
  sum(t$n[t$n > 0] * log(pn[t$n > 0])) + sum(t$s[t$s > 0] * log(ps[t$s > 0]))
}
# natural parameters straight (box constraints in nlminb), criteria ordered by sorting check
fitone <- function(m, t) {
  K <- length(t$n)
  best <- list(value = -Inf)
  set.seed(1)
  cz <- qnorm(1 - (cumsum(t$n)[-K] + 0.5) / (sum(t$n) + 1))
  cz <- sort(-cz) * -1; cz <- sort(qnorm((cumsum(t$n)[-K] + 0.5) / (sum(t$n) + 1)))
  for (i in 1:40) {
    th0 <- switch(as.character(m$k), "1" = runif(1, 0.05, 0.95), "2" = c(runif(1, 0.05, 0.95), runif(1, 0.2, 2.5)))
    if (identical(m$lo[1], -Inf) && m$k == 2) th0 <- c(runif(1, 0, 2.5), runif(1, 0.5, 2))
    if (m$k == 1 && is.infinite(m$lo[1])) th0 <- runif(1, 0, 2.5)
    if (identical(m, models$ht2)) th0 <- runif(2, 0.05, 0.9)
    c0 <- cz + rnorm(K - 1, 0, 0.3 * (i > 1)); c0 <- sort(c0)
    # criteria as first + log increments
    par0 <- c(th0, c0[1], log(pmax(diff(c0), 0.05)))
    unpack <- function(p) { th <- p[1:m$k]; c <- cumsum(c(p[m$k + 1], exp(p[-(1:(m$k + 1))]))); list(th = th, c = c) }
    nll <- function(p) { u <- unpack(p); -loglik(m, u$th, u$c, t) }
    lo <- c(m$lo, rep(-Inf, K - 1)); hi <- c(m$hi, rep(Inf, K - 1))
    r <- try(nlminb(par0, nll, lower = lo, upper = hi, control = list(eval.max = 5000, iter.max = 3000, rel.tol = 1e-14)), silent = TRUE)
    if (!inherits(r, "try-error") && -r$objective > best$value) best <- list(value = -r$objective, par = unpack(r$par), how = "nlminb")
    r2 <- try(optim(par0, nll, method = "L-BFGS-B", lower = lo, upper = hi, control = list(maxit = 5000, factr = 1)), silent = TRUE)
    if (!inherits(r2, "try-error") && -r2$value > best$value) best <- list(value = -r2$value, par = unpack(r2$par), how = "L-BFGS-B")
  }
  best
}
for (tn in names(tables)) for (mn in names(models)) {
  b <- fitone(models[[mn]], tables[[tn]])
  cat(sprintf("%-10s %-8s logL=%.10f theta=%s c=%s (%s)\n", tn, mn, b$value,
      paste(sprintf("%.6f", b$par$th), collapse = ","), paste(sprintf("%.4f", b$par$c), collapse = ","), b$how))
}

# The second pass
# Two high-threshold models with the guessing rates themselves as parameters: g_k = v_1 ... v_k,
# each v in [0, 1], so the rates fall with k and may reach 0 or 1.
ll <- function(Do, Dn, g, t) {
  pn <- -diff(c(1, (1 - Dn) * g, 0)); ps <- -diff(c(1, Do + (1 - Do) * g, 0))
  if (any(pn[t$n > 0] <= 0) || any(ps[t$s > 0] <= 0)) return(-1e300)
  sum(t$n[t$n > 0] * log(pn[t$n > 0])) + sum(t$s[t$s > 0] * log(ps[t$s > 0]))
}
for (tn in names(tables)) for (eq in c(FALSE, TRUE)) {
  t <- tables[[tn]]; K <- length(t$n); k <- if (eq) 1 else 2
  nll <- function(p) { Do <- p[1]; Dn <- if (eq) p[1] else p[2]; -ll(Do, Dn, cumprod(p[-(1:k)]), t) }
  best <- list(objective = Inf); set.seed(2)
  for (i in 1:60) {
    p0 <- c(runif(k, 0.05, 0.9), runif(K - 1, 0.3, 0.99))
    r <- nlminb(p0, nll, lower = rep(0, k + K - 1), upper = rep(1, k + K - 1),
                control = list(eval.max = 5000, iter.max = 3000, rel.tol = 1e-15))
    if (r$objective < best$objective) best <- r
    r2 <- optim(p0, nll, method = "L-BFGS-B", lower = rep(0, k + K - 1), upper = rep(1, k + K - 1), control = list(factr = 1, maxit = 5000))
    if (r2$value < best$objective) best <- list(objective = r2$value, par = r2$par)
  }
  cat(sprintf("%-10s %-6s logL=%.10f D=%s g=%s\n", tn, if (eq) "ht2eq" else "ht2", -best$objective,
      paste(sprintf("%.6f", best$par[1:k]), collapse = ","), paste(sprintf("%.6f", cumprod(best$par[-(1:k)])), collapse = ",")))
}
