# cmake -DGROFF=... -DIN=page.1 -DOUT=page.txt -P ManualText.cmake
# The manual page as plain ASCII text without the terminal's bold and underline, CR LF ends.
execute_process(COMMAND ${GROFF} -mandoc -Tascii -P-c -P-b -P-u ${IN}
                OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
