# Copies a text file with CR LF line ends: cmake -DIN=a -DOUT=b -P crlf.cmake
configure_file(${IN} ${OUT} COPYONLY)
file(READ ${IN} _text)
string(REPLACE "\r\n" "\n" _text "${_text}")
string(REPLACE "\n" "\r\n" _text "${_text}")
file(WRITE ${OUT} "${_text}")
