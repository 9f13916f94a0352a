#!/bin/sh
# What help2man reads to make sdtfit(1): sdtfit --help and --version of the sdtfit named in
# $SDTFIT, with the help's headings renamed to the words help2man looks for ("Usage:" and "or:",
# "Options:", "Examples:" with "$ " before each command). The text itself is the help's.
set -e
if [ "$1" = --version ]; then
    exec "$SDTFIT" --version
fi
"$SDTFIT" --help | sed \
    -e 's/^usage: /Usage: /' \
    -e 's/^       sdtfit /  or:  sdtfit /' \
    -e 's/^options:$/Options:/' \
    -e 's/^exit status:$/*Exit status*/' \
    -e 's/^examples:$/Examples:/' \
    -e '/^Examples:$/,$ s/^  \([^ ]\)/  $ \1/'
