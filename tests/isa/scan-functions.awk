# Reads `objdump -d -C --no-show-raw-insn` output; prints each function that
# holds an instruction its build may not hold, with the first such line.
# Variables: ssse3, sse41, never (patterns); the SSSE3 build's functions live
# in a namespace ssse3, the SSE4.1 build's in a namespace sse41.
/^[0-9a-f]+ </ { fn = $0; next }
{
  bad = 0
  if ($0 ~ never) bad = 1
  else if ($0 ~ sse41 && fn !~ /[^A-Za-z0-9_]sse41::/) bad = 1
  else if ($0 ~ ssse3 && fn !~ /[^A-Za-z0-9_](ssse3|sse41)::/) bad = 1
  if (bad && !(fn in seen)) { seen[fn] = 1; print fn; print "    " $0 }
}
