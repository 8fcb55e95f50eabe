# qv_gzip(SOURCE OUTPUT): OUTPUT is SOURCE compressed as Debian keeps
# documentation (gzip -9, no name or time stamp inside), rebuilt when SOURCE changes.
function(qv_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()
