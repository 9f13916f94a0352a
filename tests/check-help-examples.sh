#!/usr/bin/env bash
# The worked example in each program's help file shows the complete report, once under each model.
# Checks that every such report is, line for line, what sdtfit prints for the shipped example under
# the model named in the report's "Fitting ... variance model" line.
#   tests/check-help-examples.sh SDTFIT SOURCE_DIR
set -euo pipefail
sdtfit=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
for pair in ordavin:rating borvane:conditions; do
    program=${pair%%:*}
    analysis=${pair##*:}
    help="$source/apps/$program/help/$program.html"
    example="$source/examples/$analysis-example.in"

    # Each report is a <pre> block that starts with the report's heading; one file per block, with
    # the HTML entities a report can contain turned back into their characters.
    rm -f "$scratch"/report-*
    awk -v out="$scratch/report-" '
        /^<pre>Signal Detection analysis/ { inside = 1; ++n; sub(/^<pre>/, "") }
        inside {
            line = $0
            last = sub(/<\/pre>.*$/, "", line)
            gsub(/&lt;/, "<", line); gsub(/&gt;/, ">", line); gsub(/&amp;/, "\\&", line)
            print line > (out n)
            if (last) inside = 0
        }' "$help"

    seen=""
    for shown in "$scratch"/report-*; do
        [ -e "$shown" ] || break
        model=$(sed -n 's/^Fitting \(equal\|unequal\) variance model$/\1/p' "$shown")
        if [ -z "$model" ]; then
            echo "$program.html: a worked-example report names no model"; status=1; continue
        fi
        seen="$seen $model"
        if ! LC_ALL=C "$sdtfit" "$analysis" "$example" "--$model" > "$scratch/printed" 2>&1; then
            echo "sdtfit failed on $example --$model:"; cat "$scratch/printed"; status=1; continue
        fi
        if ! diff -u --label "$program.html ($model variance)" --label "sdtfit $analysis --$model" \
            "$shown" "$scratch/printed"; then
            status=1
        fi
    done
    # Both models are shown; a lost block must not pass unnoticed.
    for model in unequal equal; do
        case " $seen " in
            *" $model "*) ;;
            *) echo "$program.html: no worked-example report under the $model-variance model"; status=1 ;;
        esac
    done
done
[ $status -eq 0 ] && echo "help-file reports agree with sdtfit"
exit $status
