# Copies the built source to TARGET and appends the line MARK, so that a test
# package carries a file of its own (the appended bytes lie past the image).
get_filename_component(folder ${TARGET} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(COPY_FILE ${SOURCE} ${TARGET})
file(APPEND ${TARGET} "${MARK}\n")
