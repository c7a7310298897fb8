#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it with the
# project's .clang-format (third_party/ keeps its authors' style). `scripts/check-format.sh
# --fix` formats the files in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -d .git ] || git rev-parse --git-dir >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h' ':!third_party')
else
    mapfile -t files < <(find benchmarks control convert core monitor plugin shared tests tools -name '*.cpp' -o -name '*.h' | sort)
fi

if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi

# clang-format's report is kept in memory: no temporary file, nothing to clean up.
if ! report="$(clang-format --dry-run --Werror "${files[@]}" 2>&1)"; then
    grep -E "^[^ ].*: (error|warning):" <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/unformatted: /' >&2
    echo "run scripts/check-format.sh --fix to format them" >&2
    exit 1
fi
echo "all ${#files[@]} C++ files formatted"
