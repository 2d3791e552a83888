# Shared by the preq end-to-end scripts (sourced): the program, the token
# view of its output and the message numbers of its stderr.
preq="$ORVIK_STAGE/nyx/bin/preq"
fix="$ORVIK_FIXTURES/preq"

# tokens: the output without line markers and empty lines, blank runs as one blank.
tokens() { grep -v '^# [0-9]' | grep -v '^$' | tr -s ' \t' ' '; }

# msgnums: the message numbers of stderr in order, blank-separated (shown source lines left out).
msgnums() { grep -v $'^ *[0-9]*:\t' | sed -n 's/^[^(]*(\([0-9]*\)) .*/\1/p' | tr '\n' ' ' | sed 's/ $//'; }
