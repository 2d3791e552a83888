# Shared by the preq end-to-end scripts (sourced, after common.bash): the
# program and the token view of its output.
preq="$ORVIK_STAGE/nyx/bin/preq"
fix="$ORVIK_FIXTURES/preq"

# tokens: the output without line markers and empty lines, blank runs as one blank.
tokens() { grep -v '^# [0-9]' | grep -v '^$' | tr -s ' \t' ' '; }
