# Escapes for the files that `cmake --install` writes with the install
# prefix in them: the prefix is whatever the packager or user chose, spaces
# and quotes included, and each reader splits its lines by rules of its own.
# Included by the install script itself (see orv_install_configured).

# orv_pc_escape(<out> <text>): a pkg-config value. Cflags and Libs are split
# into arguments like a shell line once ${} is expanded, and "#" starts a
# comment: a backslash before each space, tab, quote, backslash and "#"
# keeps a path one argument. (Double quotes around the value would not do:
# pkgconf prints them away and splits the path all the same.)
function(orv_pc_escape out text)
  string(REGEX REPLACE "([ \t\"'#\\\\])" "\\\\\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# orv_desktop_string(<out> <text>): a string value of a desktop entry
# (TryExec): the key file's escapes for backslash, newline, tab and
# carriage return, and \s for a leading space.
function(orv_desktop_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REGEX REPLACE "^ " "\\\\s" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# orv_desktop_exec(<out> <program>): a program path as the Exec key of a
# desktop entry. A path that holds a character the Desktop Entry
# specification reserves is quoted in whole, with ", `, $ and \ escaped
# inside the quotes; "%" is doubled (field codes); then the value gets the
# escapes of every string value.
function(orv_desktop_exec out program)
  set(text "${program}")
  if(text MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" text "${text}")
    set(text "\"${text}\"")
  endif()
  string(REPLACE "%" "%%" text "${text}")
  orv_desktop_string(text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
