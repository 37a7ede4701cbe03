find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# Images decode with libpng, libjpeg-turbo and stb_image (which also resizes before encoding).
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# The WebSocket client and the loopback test server stand on libwebsockets.
pkg_check_modules(LWS REQUIRED IMPORTED_TARGET libwebsockets)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# The page document parses HTML with gumbo.
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
# Sound: OpenAL Soft plays, FFmpeg decodes the sound files.
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(FFMPEG_AUDIO REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
# Video: FFmpeg decodes the pictures and libswscale turns them into RGBA.
pkg_check_modules(FFMPEG_VIDEO REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
# The programs allocate with mimalloc (cmake/Ostrel.cmake, ostrel_program_allocator).
if(NOT OSTREL_SANITIZE AND NOT OSTREL_TSAN)
  find_package(mimalloc 2.0 REQUIRED)
endif()
# The main run loop dispatches the GLib main context where the script engine keeps its timers.
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
