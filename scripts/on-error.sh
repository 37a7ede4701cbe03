# Sourced by the scripts of this folder, right after their `set -euo pipefail`: a command that
# fails ends the script with one line naming the step it was in (set with `step "..."`) and the
# failing command with its exit status, so no script exits non-zero without a word. Commands in
# conditions (if, &&, ||) do not count as failures, as under `set -e`.
ostrel_step="starting"
step() { ostrel_step="$1"; }
trap 'ostrel_status=$?; echo "${ostrel_script:-$(basename "$0")}: failed while ${ostrel_step}: \`${BASH_COMMAND}\` exited with status ${ostrel_status}" >&2' ERR
