# The main job done in jq, for comparison: each section's entry for the stage
# $stage, flattened (nested maps give their own keys, lists of text are joined
# with ",", numbers are rounded) and printed as export lines. $numbers is
# "float" for JSON, where every number is a float, and "typed" for YAML and
# TOML read through yq and tomlq, where a whole number is not exported.
def exported:
  if type == "string" then .
  elif type == "boolean" then tostring
  elif type == "number" and ($numbers == "float" or . != floor) then (round | tostring)
  elif type == "array" and all(.[]; type == "string") then join(",")
  else empty end;
def pairs:
  to_entries[] | if (.value | type) == "object" then (.value | pairs)
                 else {key: .key, value: (.value | exported)} end;
. as $tree
| ("defaults", "default", "environments", "environment", "default") as $section
| "# Scope \($section) stage \($stage)",
  ($tree[$section][$stage]? // empty | objects
   | reduce pairs as $p ({}; .[$p.key] = $p.value) | to_entries[]
   | (.key | ascii_upcase) as $name
   | select($name | test("^[A-Za-z_][A-Za-z0-9_]*$"))
   | "export \($name)=\"\(.value | gsub("(?<c>[\\\\\"$`])"; "\\\(.c)"))\"")
