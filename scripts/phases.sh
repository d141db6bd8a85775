# Sourced by main.sh and test.sh: phase_done NAME records the wall time since the last phase
# as "phase <PREFIX>-NAME: N s", and the lines are printed when the script ends
# (scripts/ci-time.sh reads them). Set phase_prefix before sourcing.
phases=()
phase_start=$SECONDS
phase_done() {
  phases+=("phase ${phase_prefix}-$1: $((SECONDS - phase_start)) s")
  phase_start=$SECONDS
}
print_phases() {
  printf '%s\n' "${phases[@]}"
}
trap print_phases EXIT
