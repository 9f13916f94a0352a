# The independent references of tests/fit/MetaDPrimeTest.cpp, in R (Debian r-base-core):
#   Rscript tests/fit/MetaDPrimeReference.R
# Part 1: the two-stage fit from 12 starts; part 2: the profile deviances at the interval ends.

# Two-stage meta-d' fit (type-2 likelihood given response and stimulus), own code.
metad <- function(nS1, nS2, pad = FALSE) {
  K <- length(nS1); N <- K / 2
  if (pad) { nS1 <- nS1 + 1/(2*N); nS2 <- nS2 + 1/(2*N) }
  H <- sum(nS2[(N+1):K]) / sum(nS2); F <- sum(nS1[(N+1):K]) / sum(nS1)
  d <- qnorm(H) - qnorm(F); c <- -(qnorm(H) + qnorm(F)) / 2
  crit <- function(x) { m <- x[1]; mc <- c * m / d
    lo <- rev(mc - cumsum(exp(x[2:N])))           # N-1 criteria below meta-c, increasing
    hi <- mc + cumsum(exp(x[(N+1):(2*N-1)]))     # N-1 above
    c(-Inf, lo, mc, hi, Inf) }
  nll <- function(x) { m <- x[1]; th <- crit(x); mc <- th[N+1]; L <- 0
    for (row in 1:2) { mu <- if (row == 1) -m/2 else m/2; n <- if (row == 1) nS1 else nS2
      pS1 <- pnorm(mc - mu); pS2 <- pnorm(mc - mu, lower.tail = FALSE)
      for (j in 1:K) { p <- pnorm(th[j+1] - mu) - pnorm(th[j] - mu)
        if (j > N) p <- pnorm(th[j] - mu, lower.tail = FALSE) - pnorm(th[j+1] - mu, lower.tail = FALSE)
        p <- p / (if (j <= N) pS1 else pS2)
        if (n[j] > 0) L <- L + n[j] * log(p) } }
    -L }
  best <- NULL
  for (m0 in c(0.5, 1, 1.5, 2.5) * d) for (g in c(-1, -0.5, 0)) {
    x0 <- c(m0, rep(g, 2*N-2))
    f <- optim(x0, nll, method = "BFGS", control = list(maxit = 5000, reltol = 1e-14))
    f <- optim(f$par, nll, method = "Nelder-Mead", control = list(maxit = 20000, reltol = 1e-15))
    f <- optim(f$par, nll, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
    if (is.null(best) || f$value < best$value) best <- f }
  m <- best$par[1]; th <- crit(best$par)
  list(d = d, c = c, metad = m, metac = c*m/d, ratio = m/d, diff = m - d, logL = -best$value,
       criteria = th[2:K])
}
show <- function(r) { cat(sprintf("d' %.6f c %.6f meta-d' %.6f meta-c %.6f M-ratio %.6f M-diff %.6f logL %.6f\n",
   r$d, r$c, r$metad, r$metac, r$ratio, r$diff, r$logL)); cat("criteria", sprintf("%.5f", r$criteria), "\n") }
S1 <- c(52,32,35,37,26,12,4,2); S2 <- c(2,5,15,22,33,38,40,45)
show(metad(S1, S2)); show(metad(S1, S2, TRUE))
A1 <- c(25,20,15,40,30,20); A2 <- c(5,8,12,35,50,60)
show(metad(A1, A2))
B1 <- c(60,40,30,25,15,8,5,3,1,0); B2 <- c(15,18,20,22,25,20,18,15,12,9)
show(metad(B1, B2)); show(metad(B1, B2, TRUE))

# Profile deviances under the model as fitted: type 2 with meta-c = k * meta-d', k = c/d' of the
# type-1 estimates; for the M-ratio the whole table, responses under (d', c) free, ratings under
# meta-d' = r * d'.
prof <- function(nS1, nS2) {
  K <- length(nS1); N <- K / 2
  H <- sum(nS2[(N+1):K]) / sum(nS2); F <- sum(nS1[(N+1):K]) / sum(nS1)
  d0 <- qnorm(H) - qnorm(F); c0 <- -(qnorm(H) + qnorm(F)) / 2; k <- c0 / d0
  l2 <- function(m, u) { mc <- k * m
    th <- c(-Inf, rev(mc - cumsum(exp(u[1:(N-1)]))), mc, mc + cumsum(exp(u[N:(2*N-2)])), Inf)
    L <- 0
    for (row in 1:2) { mu <- if (row == 1) -m/2 else m/2; n <- if (row == 1) nS1 else nS2
      for (j in 1:K) { p <- pnorm(th[j+1] - mu) - pnorm(th[j] - mu)
        p <- p / (if (j <= N) pnorm(mc - mu) else pnorm(mc - mu, lower.tail = FALSE))
        if (n[j] > 0) L <- L + n[j] * log(p) } }
    L }
  l1 <- function(d, c) { L <- 0
    for (row in 1:2) { mu1 <- if (row == 1) -d/2 else d/2; n <- if (row == 1) nS1 else nS2
      L <- L + sum(n[1:N]) * pnorm(c - mu1, log.p = TRUE) + sum(n[(N+1):K]) * pnorm(c - mu1, lower.tail = FALSE, log.p = TRUE) }
    L }
  fitmax <- function(f, x0) { best <- NULL
    for (s in list(x0, x0 + 0.05, x0 - 0.05)) {
      o <- optim(s, f, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
      o <- optim(o$par, f, method = "Nelder-Mead", control = list(maxit = 40000, reltol = 1e-15))
      o <- optim(o$par, f, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
      if (is.null(best) || o$value < best$value) best <- o }
    best }
  u0 <- rep(-0.7, 2*N-2)
  top2 <- fitmax(function(x) -l2(x[1], x[-1]), c(d0, u0))
  topJ <- fitmax(function(x) -(l1(x[1], x[2]) + l2(x[3] * x[1], x[-(1:3)])), c(d0, c0, top2$par[1] / d0, top2$par[-1]))
  cat(sprintf("type-2 max %.6f at meta-d' %.6f; whole-table max %.6f at d' %.6f (type 1: %.6f), M-ratio %.6f\n",
      -top2$value, top2$par[1], -topJ$value, topJ$par[1], d0, topJ$par[3]))
  list(dev.metad = function(m) 2 * (-top2$value + fitmax(function(x) -l2(m, x), top2$par[-1])$value),
       dev.ratio = function(r) 2 * (-topJ$value + fitmax(function(x) -(l1(x[1], x[2]) + l2(r * x[1], x[-(1:2)])), topJ$par[-3])$value))
}
p <- prof(c(25,20,15,40,30,20), c(5,8,12,35,50,60))
for (m in c(0.453013, 1.110847)) cat(sprintf("meta-d' %.6f deviance %.6f\n", m, p$dev.metad(m)))
for (r in c(0.526024, 1.804971)) cat(sprintf("M-ratio %.6f deviance %.6f\n", r, p$dev.ratio(r)))
