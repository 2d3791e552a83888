# Shared by the mergix end-to-end scripts (sourced): the program, the
# fixtures copied into the scratch directory, a run helper and the message
# numbers of stderr.
mergix="$ORVIK_STAGE/nyx/bin/mergix"
fix="$ORVIK_FIXTURES/mergix"

# mx_fixtures: copy the fixtures into $tmp (every case runs there).
mx_fixtures() { cp "$fix"/*.hex "$tmp"/; }

# mx ARGS...: runs mergix in $tmp; stdout in $tmp/out, stderr in $tmp/err,
# the status in $st, and the output records blank-separated in $recs.
mx() {
  (cd "$tmp" && "$mergix" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null)
  st=$?
  recs=$(tr '\n' ' ' <"$tmp/out" | sed 's/ $//')
}

# msgnums: the message numbers of stderr in order, blank-separated.
msgnums() { sed -n 's/^[^(]*(\([0-9]*\)) .*/\1/p' | tr '\n' ' ' | sed 's/ $//'; }
