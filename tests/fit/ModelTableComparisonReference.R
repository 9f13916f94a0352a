# The independent joint maxima that tests/fit/ModelTableComparisonTest.cpp checks the comparison of
# rating tables under one model against: Rscript tests/fit/ModelTableComparisonReference.R (R 4.2,
# base only; about 5 minutes). The tables share the model's parameters, each keeps its criteria as
# c_1 and the logarithms of the gaps; nlminb (box constraints on the model's parameters) and
# optim's L-BFGS-B from 30 starts each, the highest maximum kept. A single table is the same fit
# with one table.
tabs <- list(r1 = list(n = c(166,161,138,128,63,43), s = c(47,65,66,92,136,294)),
             r2 = list(n = c(150,170,140,120,70,50), s = c(60,70,80,100,120,270)),
             r3 = list(n = c(40,25,15,12,8), s = c(10,12,18,25,35)))
models <- list(
  dpsd = list(k = 2, lo = c(0, -Inf), hi = c(1, Inf),
              f = function(th, c) list(n = pnorm(-c), s = th[1] + (1 - th[1]) * pnorm(th[2] - c))),
  mixture = list(k = 2, lo = c(0, -Inf), hi = c(1, Inf),
                 f = function(th, c) list(n = pnorm(-c), s = th[1] * pnorm(th[2] - c) + (1 - th[1]) * pnorm(-c))),
  ht2 = list(k = 2, lo = c(0, 0), hi = c(1, 1),
             f = function(th, c) list(n = (1 - th[2]) * pnorm(-c), s = th[1] + (1 - th[1]) * pnorm(-c))))
loglik <- function(m, th, c, t) {
  a <- m$f(th, c)
  pn <- -diff(c(1, a$n, 0)); ps <- -diff(c(1, a$s, 0))
  if (any(pn[t$n > 0] <= 0) || any(ps[t$s > 0] <= 0)) return(-1e300)
  sum(t$n[t$n > 0] * log(pn[t$n > 0])) + sum(t$s[t$s > 0] * log(ps[t$s > 0]))
}
# tables share theta; each has its criteria as first + log gaps
fitjoint <- function(m, ts) {
  Ks <- sapply(ts, function(t) length(t$n))
  unpack <- function(p) {
    th <- p[1:m$k]; at <- m$k; cs <- list()
    for (i in seq_along(ts)) { q <- p[(at + 1):(at + Ks[i] - 1)]; cs[[i]] <- cumsum(c(q[1], exp(q[-1]))); at <- at + Ks[i] - 1 }
    list(th = th, c = cs)
  }
  nll <- function(p) { u <- unpack(p); -sum(sapply(seq_along(ts), function(i) loglik(m, u$th, u$c[[i]], ts[[i]]))) }
  lo <- c(m$lo, rep(-Inf, sum(Ks - 1))); hi <- c(m$hi, rep(Inf, sum(Ks - 1)))
  best <- list(value = -Inf); set.seed(1)
  for (s in 1:30) {
    th0 <- c(runif(1, 0.05, 0.9), if (identical(m, models$ht2)) runif(1, 0.05, 0.9) else runif(1, 0.3, 2.5))
    c0 <- unlist(lapply(ts, function(t) { K <- length(t$n); cz <- sort(qnorm((cumsum(t$n)[-K] + 0.5) / (sum(t$n) + 1)) + rnorm(K - 1, 0, 0.2 * (s > 1))); c(cz[1], log(pmax(diff(cz), 0.05))) }))
    p0 <- c(th0, c0)
    r <- try(nlminb(p0, nll, lower = lo, upper = hi, control = list(eval.max = 10000, iter.max = 5000, rel.tol = 1e-14)), silent = TRUE)
    if (!inherits(r, "try-error") && -r$objective > best$value) best <- list(value = -r$objective, th = r$par[1:m$k], how = "nlminb")
    r2 <- try(optim(p0, nll, method = "L-BFGS-B", lower = lo, upper = hi, control = list(maxit = 10000, factr = 1)), silent = TRUE)
    if (!inherits(r2, "try-error") && -r2$value > best$value) best <- list(value = -r2$value, th = r2$par[1:m$k], how = "optim")
  }
  best
}
for (name in names(models)) {
  m <- models[[name]]
  sep <- sapply(tabs, function(t) fitjoint(m, list(t))$value)
  for (set in list(c("r1","r2"), c("r1","r2","r3"))) {
    j <- fitjoint(m, tabs[set])
    g2 <- 2 * (sum(sep[set]) - j$value); df <- (length(set) - 1) * m$k
    cat(sprintf("%s %s: separate %s; joint %.6f at theta %s (%s); G2 %.6f df %d p %.6f\n", name, paste(set, collapse="+"),
                paste(sprintf("%.6f", sep[set]), collapse=" "), j$value, paste(sprintf("%.6f", j$th), collapse=" "), j$how, g2, df, pchisq(g2, df, lower.tail = FALSE)))
  }
}
