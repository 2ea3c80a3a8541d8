#!/bin/sh
# The files that go into the package beside the programs agree with them:
#   package_files_test.sh REPORT VERSION SOURCE_DIR
# every option of `drovik-report --help` is in drovik-report(1), both manual
# pages, the Debian changelog and the metainfo's newest release carry the
# project's version.
set -eu
report=$1
version=$2
source=$3
status=0
complain() {
    echo "$*" >&2
    status=1
}

page=$source/docs/man/drovik-report.1
for option in $("$report" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
    grep -q -- "$escaped" "$page" || complain "drovik-report(1) does not name $option"
done
for name in drovik drovik-report; do
    grep -q "^\.TH .* \"Drovik $version\"" "$source/docs/man/$name.1" ||
        complain "$name(1) is not of version $version"
done
# The package's changelog names the version it is of in its first entry.
first_entry=$(head -n 1 "$source/docs/debian/changelog")
[ "${first_entry%%;*}" = "drovik ($version) unstable" ] ||
    complain "the Debian changelog's first entry is not of version $version: $first_entry"
first_release=$(grep -o '<release version="[^"]*"' "$source/resources/com.halvane.drovik.metainfo.xml" | head -n 1)
[ "$first_release" = "<release version=\"$version\"" ] ||
    complain "the metainfo's newest release is not $version: $first_release"
exit $status
