#!/usr/bin/env python3
"""Writes the trial-file fixtures of tests/shell/TrialCountsTest.cpp and the worked example
examples/trials-example.csv, each in the column conventions of an experiment program. Seeded, so
the files come out the same on every run:  python3 tests/shell/trials/make-fixtures.py
"""
import csv
import random
from pathlib import Path

here = Path(__file__).resolve().parent
root = here.parents[2]


def rating(rng, signal, d, sigma, criteria):
    x = rng.gauss(d if signal else 0.0, sigma if signal else 1.0)
    return 1 + sum(x > c for c in criteria)


def psychopy(path, participants, trials, seed, with_oddities):
    """PsychoPy's Builder: loop columns first, the components' columns, then the info dialog's,
    a trailing comma on every line, rows without loop values around the loop (instructions)."""
    rng = random.Random(seed)
    header = ["trials.thisRepN", "trials.thisTrialN", "trials.thisN", "trials.thisIndex", "image",
              "target_present", "key_resp.keys", "key_resp.corr", "key_resp.rt",
              "confidence.response", "confidence.rt", "participant", "session", "date",
              "expName", "psychopyVersion", "frameRate", ""]
    rows = []
    for p, (d, sigma) in participants.items():
        date = "2024-03-%02d_10h%02d.%02d.%03d" % (5 + len(rows) % 20, rng.randrange(60), rng.randrange(60), rng.randrange(1000))
        info = [p, "001", date, "detect", "2023.2.3", "60.0"]
        rows.append(["", "", "", "", "", "", "space", "", "%.3f" % rng.uniform(1, 4), "", ""] + info + [""])
        for n in range(trials):
            present = rng.random() < 0.5
            r = rating(rng, present, d, sigma, [-0.8, -0.2, 0.4, 1.0, 1.6])
            key = "y" if r >= 4 else "n"
            rt = "%.4f" % rng.uniform(0.3, 1.5)
            if with_oddities and n % 37 == 5:
                key, r, rt = "None", "", ""  # no response in time: PsychoPy writes None
            rows.append([0, n, n, rng.randrange(trials), "stim/img%03d.png" % n, int(present), key,
                         int((key == "y") == present), rt, r, "%.3f" % rng.uniform(0.4, 2)] + info + [""])
        rows.append(["", "", "", "", "", "", "space", "", "%.3f" % rng.uniform(1, 4), "", ""] + info + [""])
    with open(path, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        w.writerows(rows)


def jspsych(path, seed):
    """jsPsych's data.get().csv(): every value quoted, CR LF line ends, HTML stimuli with commas
    and quotes, a null response written as an empty field, instructions between the blocks."""
    rng = random.Random(seed)
    header = ["rt", "stimulus", "response", "trial_type", "trial_index", "time_elapsed",
              "internal_node_id", "subject", "condition", "stim_type", "correct"]
    rows = []
    index = 0
    elapsed = 0
    for subject, d in (("s7f3k", 1.4), ("a91qz", 0.9)):
        for condition, shift in (("low contrast", -0.5), ("high contrast", 0.4)):
            elapsed += 5000
            rows.append([str(rng.randrange(800, 4000)), "<p>Press J if you see the grating, F if not.</p>",
                         "0", "html-button-response", str(index), str(elapsed), "0.0-0.0", subject,
                         condition, "", ""])
            index += 1
            for n in range(24):
                present = rng.random() < 0.5
                x = rng.gauss(d + shift if present else 0.0, 1.0)
                response = "j" if x > 0.6 else "f"
                rt = str(rng.randrange(300, 1400))
                if n % 11 == 7:
                    response, rt = "", ""  # too slow: jsPsych's null
                stim = '<img src="img/grating.png" style="opacity: %s, 1">' % ("0.3" if present else "0")
                elapsed += rng.randrange(900, 2000)
                rows.append([rt, stim, response, "html-keyboard-response", str(index), str(elapsed),
                             "0.0-1.0-%d.0" % n, subject, condition, "signal" if present else "noise",
                             "" if not response else ("true" if (response == "j") == present else "false")])
                index += 1
    with open(path, "w", newline="") as f:
        w = csv.writer(f, quoting=csv.QUOTE_ALL, lineterminator="\r\n")
        w.writerow(header)
        w.writerows(rows)


psychopy(here / "psychopy-style.csv", {"P01": (1.2, 1.3), "P02": (0.7, 1.1), "P10": (1.6, 1.5)},
         40, 11, True)
jspsych(here / "jspsych-style.csv", 12)
psychopy(root / "examples" / "trials-example.csv",
         {"p01": (1.3, 1.35), "p02": (0.9, 1.2), "p03": (1.5, 1.4), "p04": (1.1, 1.3),
          "p05": (0.8, 1.1), "p06": (1.2, 1.25)}, 240, 2024, False)
