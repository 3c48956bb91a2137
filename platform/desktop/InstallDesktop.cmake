# Runs at install time, once the prefix is known (cmake --install --prefix P
# changes it after configuring), so the desktop entry and the polkit action
# name the programs where they really are. Set by the caller: QL_DESKTOP_SOURCE,
# QL_BINDIR, QL_DATADIR, QL_TOOLDIR (relative to the prefix or absolute).

function(ql_under_prefix out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

ql_under_prefix(bindir "${QL_BINDIR}")
ql_under_prefix(datadir "${QL_DATADIR}")
ql_under_prefix(tooldir "${QL_TOOLDIR}")

# Exec= takes the program as one quoted word: inside the quotes ", `, $ and \
# are escaped with a backslash, and the file's own string escaping doubles
# every backslash again; a literal % is written %%.
set(word "${bindir}/qlcenter")
string(REPLACE "\\" "\\\\" word "${word}")
string(REPLACE "\"" "\\\"" word "${word}")
string(REPLACE "`" "\\`" word "${word}")
string(REPLACE "$" "\\$" word "${word}")
string(REPLACE "\\" "\\\\" word "${word}")
string(REPLACE "%" "%%" word "${word}")
set(QL_DESKTOP_EXEC "\"${word}\"")

set(helper "${tooldir}/qlcenter-admin")
string(REPLACE "&" "&amp;" helper "${helper}")
string(REPLACE "<" "&lt;" helper "${helper}")
string(REPLACE ">" "&gt;" helper "${helper}")
set(QL_ADMIN_HELPER "${helper}")

set(entry "$ENV{DESTDIR}${datadir}/applications/com.quellon.center.desktop")
set(policy "$ENV{DESTDIR}${datadir}/polkit-1/actions/com.quellon.center.policy")
configure_file("${QL_DESKTOP_SOURCE}/com.quellon.center.desktop.in" "${entry}" @ONLY)
configure_file("${QL_DESKTOP_SOURCE}/com.quellon.center.policy.in" "${policy}" @ONLY)
message(STATUS "Installing: ${entry}")
message(STATUS "Installing: ${policy}")
