#!/usr/bin/env python3
"""Writes everything sdtfit prints for the worked examples and a few hundred random tables into
a folder, so that two builds can be compared byte for byte (a restructuring must not change a
single digit):

    scripts/output-snapshot.py build/before/apps/sdtfit/sdtfit /tmp/before
    scripts/output-snapshot.py build/release/apps/sdtfit/sdtfit /tmp/after
    diff -r /tmp/before /tmp/after && echo identical

The tables are drawn from a fixed seed: rating tables of 2 to 20 categories and conditions tables
of 1 to 30 conditions, sparse to large, some with the equal-variance marker. Every file is run
as the plain report, with --details, --json and --csv, under the locale C; standard output,
standard error and the exit status are kept.
"""
import os
import random
import subprocess
import sys


def rating_table(rng, i):
    k = rng.choice([2, 3, 4, 5, 6, 8, 10, 20])
    scale = rng.choice([1, 3, 10, 30, 100, 1000])
    mu, sd = rng.uniform(-0.5, 3.5), rng.uniform(0.4, 2.5)
    criteria = sorted(rng.gauss(0.5, 1.2) for _ in range(k - 1))

    def draw(m, s, trials):
        counts = [0] * k
        for _ in range(trials):
            x = rng.gauss(m, s)
            counts[sum(1 for c in criteria if x > c)] += 1
        return counts

    noise = draw(0, 1, rng.randint(1, 3 * scale))
    signal = draw(mu, sd, rng.randint(1, 3 * scale))
    marker = " equal" if rng.random() < 0.4 else ""
    return [f"rating table {i}", f"{k}{marker}", " ".join(map(str, noise)),
            " ".join(map(str, signal))]


def conditions_table(rng, i):
    m = rng.choice([1, 2, 3, 4, 6, 10, 30])
    n = rng.choice([5, 20, 100, 500])
    mu, sd = rng.uniform(-0.5, 3), rng.uniform(0.4, 2.5)
    rows = []
    for _ in range(m):
        c = rng.gauss(0.5, 1)
        noise, signal = rng.randint(1, n), rng.randint(1, n)
        fa = sum(1 for _ in range(noise) if rng.gauss(0, 1) > c)
        hits = sum(1 for _ in range(signal) if rng.gauss(mu, sd) > c)
        rows.append(f"{noise - fa}  {fa}  {signal - hits}  {hits}")
    marker = " equal" if rng.random() < 0.4 else ""
    return [f"conditions table {i}", f"{m}{marker}"] + rows


def run(sdtfit, args, out_base, folder):
    # Files are named relative to the folder, so that messages do not differ by where it is.
    env = dict(os.environ, LC_ALL="C")
    result = subprocess.run([sdtfit] + args, capture_output=True, env=env, cwd=folder)
    with open(out_base + ".out", "wb") as f:
        f.write(result.stdout)
    with open(out_base + ".err", "wb") as f:
        f.write(result.stderr)
    with open(out_base + ".rc", "w") as f:
        f.write(f"{result.returncode}\n")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sdtfit, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    tables = os.path.join(folder, "tables")
    os.makedirs(tables, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    files = {}
    for program in ("rating", "conditions"):
        example = os.path.join(tables, f"{program}-example.in")
        with open(os.path.join(here, "..", "examples", f"{program}-example.in"), "rb") as f:
            data = f.read()
        with open(example, "wb") as f:
            f.write(data)
        files[program] = [example]
    rng = random.Random(20261215)
    for i in range(300):
        for program, make in (("rating", rating_table), ("conditions", conditions_table)):
            path = os.path.join(tables, f"{program}-{i:03d}.in")
            with open(path, "wb") as f:
                f.write(("\r\n".join(make(rng, i)) + "\r\n").encode())
            files[program].append(path)
    folder = os.path.abspath(folder)
    for program, paths in files.items():
        names = [os.path.basename(p) for p in paths]
        for name in names:
            out = os.path.join(folder, name)
            run(sdtfit, [program, name], out + ".report", tables)
            run(sdtfit, [program, name, "--details"], out + ".details", tables)
        run(sdtfit, [program] + names + ["--json"], os.path.join(folder, program + ".json"), tables)
        run(sdtfit, [program] + names + ["--csv"], os.path.join(folder, program + ".csv"), tables)


if __name__ == "__main__":
    main()
