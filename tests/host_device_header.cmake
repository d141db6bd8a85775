# Copies the device header IN to OUT without its #device line, for the host compiler.
file(READ ${IN} text)
string(REGEX REPLACE "#device [^\n]*\n" "" text "${text}")
file(WRITE ${OUT} "${text}")
