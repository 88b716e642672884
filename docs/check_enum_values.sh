#!/bin/sh
# Fails when a public enum value has no doc comment. Doxygen warns about every
# other undocumented member but not about enum values, so this reads its XML
# output (docs/Doxyfile writes it beside the HTML).
#
#   docs/check_enum_values.sh XML_DIR
set -eu
xml="${1:?usage: check_enum_values.sh XML_DIR}"
if [ ! -f "$xml/index.xml" ]; then
    echo "check_enum_values: no Doxygen XML in $xml" >&2
    exit 1
fi
# A documented value has a <para> in its brief or detailed description.
undocumented=$(awk '
    /<enumvalue / { inside = 1; name = ""; documented = 0; next }
    inside && /<name>/ { name = $0; sub(/.*<name>/, "", name); sub(/<\/name>.*/, "", name) }
    inside && /<para>/ { documented = 1 }
    inside && /<\/enumvalue>/ { if (!documented) print FILENAME ": " name; inside = 0 }
' "$xml"/*.xml)
if [ -n "$undocumented" ]; then
    echo "check_enum_values: enum values without a doc comment:" >&2
    echo "$undocumented" >&2
    exit 1
fi
