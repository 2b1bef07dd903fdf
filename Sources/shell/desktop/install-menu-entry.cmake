# Installs the menu entry with its Exec naming the installed program by its
# full path: GLib leaves out an entry whose program is not on PATH, and a
# prefix's bin/ often is not (~/.local before the next login, /opt/...).
# Runs at install time, where CMAKE_INSTALL_PREFIX is the install's own,
# `cmake --install --prefix` included.
#
# In: MIRELO_ENTRY_TEMPLATE (the entry, with @MIRELO_EXEC@), MIRELO_BINDIR and
# MIRELO_APPLICATIONSDIR (each relative to the prefix, or absolute).

foreach(dir MIRELO_BINDIR MIRELO_APPLICATIONSDIR)
    if(IS_ABSOLUTE "${${dir}}")
        set(${dir}_FULL "${${dir}}")
    else()
        set(${dir}_FULL "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
endforeach()

# The Desktop Entry Specification's Exec: an argument with a reserved
# character goes in double quotes, with `"`, `` ` ``, `$` and `\` escaped
# inside; `%` is written `%%` (GLib looks for the program under that doubled
# name, so it leaves out the entry of a prefix with a `%` in it). The value is
# a string as well, so each `\` is doubled once more, and a line break or tab
# is written as its escape.
set(program "${MIRELO_BINDIR_FULL}/mirelo")
string(REPLACE "%" "%%" exec "${program}")
if(exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    foreach(character "\"" "`" "$")
        string(REPLACE "${character}" "\\${character}" exec "${exec}")
    endforeach()
    set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\n" "\\n" exec "${exec}")
string(REPLACE "\t" "\\t" exec "${exec}")
string(REPLACE "\r" "\\r" exec "${exec}")

file(READ "${MIRELO_ENTRY_TEMPLATE}" entry)
string(REPLACE "@MIRELO_EXEC@" "${exec}" entry "${entry}")
set(target "${MIRELO_APPLICATIONSDIR_FULL}/mirelo.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${target}")
file(WRITE "$ENV{DESTDIR}${target}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
