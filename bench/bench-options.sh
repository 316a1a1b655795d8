# Sourced by the shell benches before they read their settings, with their usage line in
# $usage. Takes --check off the command line (check=1: parse the settings and run the set-up,
# then stop before measuring) and refuses any other option; whole_number NAME VALUE ends the
# bench with the reason and the usage line unless VALUE is a positive whole number; set_up_done,
# called once the set-up has run, ends a --check run there (its EXIT trap stops what it started).
check=0
bench_args=()
for bench_arg in "$@"; do
  case "$bench_arg" in
    --check) check=1 ;;
    --*) echo "$(basename "$0"): unknown option $bench_arg" >&2; echo "$usage" >&2; exit 1 ;;
    *) bench_args+=("$bench_arg") ;;
  esac
done
set -- "${bench_args[@]}"
unset bench_arg bench_args

whole_number() {
  [[ "$2" =~ ^[1-9][0-9]*$ ]] && return
  echo "$(basename "$0"): $1 must be a positive whole number, not '$2'" >&2
  echo "$usage" >&2
  exit 1
}

set_up_done() {
  ((check)) || return 0
  echo "$(basename "$0"): set up, nothing measured (--check)"
  exit 0
}
