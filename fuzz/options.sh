# Sanitizer settings of the fuzz runs; sourced by run.sh and regress.sh, which set $here.
# Leaks of system libraries that LeakSanitizer would report (see the file):
export LSAN_OPTIONS="suppressions=$here/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The ASAN_OPTIONS of one harness. The suppressions match only whole allocation stacks, which
# cost much speed; only the xls reader reaches the library whose leak is suppressed (libgsf).
asan_options() {
  if [[ $1 == xls ]]; then
    echo "fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  else
    echo "${ASAN_OPTIONS:-}"
  fi
}
